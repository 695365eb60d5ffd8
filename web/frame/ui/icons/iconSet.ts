// The icon set of the interface: every icon of the iconsax set that a page draws, each through `drawnIcon`.
// Pages and the kit take their icons from this folder, never from the set itself.

import {
  Add as AddShape,
  ArrowDown2 as ArrowDown2Shape,
  ArrowLeft as ArrowLeftShape,
  ArrowLeft2 as ArrowLeft2Shape,
  ArrowRight as ArrowRightShape,
  ArrowRight2 as ArrowRight2Shape,
  ArrowUp2 as ArrowUp2Shape,
  Book1 as Book1Shape,
  Box as BoxShape,
  Chart as ChartShape,
  Chart2 as Chart2Shape,
  ChartSquare as ChartSquareShape,
  CloseCircle as CloseCircleShape,
  Cloud as CloudShape,
  Copy as CopyShape,
  DirectUp as DirectUpShape,
  Document as DocumentShape,
  DocumentCode as DocumentCodeShape,
  DocumentDownload as DocumentDownloadShape,
  DocumentText as DocumentTextShape,
  DocumentUpload as DocumentUploadShape,
  Edit2 as Edit2Shape,
  ExportSquare as ExportSquareShape,
  Eye as EyeShape,
  EyeSlash as EyeSlashShape,
  Flash as FlashShape,
  Folder as FolderShape,
  FolderOpen as FolderOpenShape,
  InfoCircle as InfoCircleShape,
  Key as KeyShape,
  Link as LinkShape,
  Link21 as Link21Shape,
  Lock as LockShape,
  MessageNotif as MessageNotifShape,
  MessageProgramming as MessageProgrammingShape,
  MessageQuestion as MessageQuestionShape,
  MessageText1 as MessageText1Shape,
  Messages2 as Messages2Shape,
  MoneyRecive as MoneyReciveShape,
  Moon as MoonShape,
  Pause as PauseShape,
  Play as PlayShape,
  PlayCircle as PlayCircleShape,
  Profile as ProfileShape,
  ReceiptItem as ReceiptItemShape,
  ReceiptSearch as ReceiptSearchShape,
  Record as RecordShape,
  Refresh as RefreshShape,
  Refresh2 as Refresh2Shape,
  SearchNormal1 as SearchNormal1Shape,
  Setting2 as Setting2Shape,
  Share as ShareShape,
  SidebarLeft as SidebarLeftShape,
  SidebarRight as SidebarRightShape,
  Sms as SmsShape,
  StopCircle as StopCircleShape,
  Sun1 as Sun1Shape,
  TickCircle as TickCircleShape,
  Trade as TradeShape,
  Trash as TrashShape,
  TrendDown as TrendDownShape,
  TrendUp as TrendUpShape,
  User as UserShape,
  Wallet3 as Wallet3Shape,
} from 'iconsax-react';
import { drawnIcon } from './drawnIcon';

export const Add = drawnIcon(AddShape);
export const ArrowDown2 = drawnIcon(ArrowDown2Shape);
export const ArrowLeft = drawnIcon(ArrowLeftShape);
export const ArrowLeft2 = drawnIcon(ArrowLeft2Shape);
export const ArrowRight = drawnIcon(ArrowRightShape);
export const ArrowRight2 = drawnIcon(ArrowRight2Shape);
export const ArrowUp2 = drawnIcon(ArrowUp2Shape);
export const Book1 = drawnIcon(Book1Shape);
export const Box = drawnIcon(BoxShape);
export const Chart = drawnIcon(ChartShape);
export const Chart2 = drawnIcon(Chart2Shape);
export const ChartSquare = drawnIcon(ChartSquareShape);
export const CloseCircle = drawnIcon(CloseCircleShape);
export const Cloud = drawnIcon(CloudShape);
export const Copy = drawnIcon(CopyShape);
export const DirectUp = drawnIcon(DirectUpShape);
export const Document = drawnIcon(DocumentShape);
export const DocumentCode = drawnIcon(DocumentCodeShape);
export const DocumentDownload = drawnIcon(DocumentDownloadShape);
export const DocumentText = drawnIcon(DocumentTextShape);
export const DocumentUpload = drawnIcon(DocumentUploadShape);
export const Edit2 = drawnIcon(Edit2Shape);
export const ExportSquare = drawnIcon(ExportSquareShape);
export const Eye = drawnIcon(EyeShape);
export const EyeSlash = drawnIcon(EyeSlashShape);
export const Flash = drawnIcon(FlashShape);
export const Folder = drawnIcon(FolderShape);
export const FolderOpen = drawnIcon(FolderOpenShape);
export const InfoCircle = drawnIcon(InfoCircleShape);
export const Key = drawnIcon(KeyShape);
export const Link = drawnIcon(LinkShape);
export const Link21 = drawnIcon(Link21Shape);
export const Lock = drawnIcon(LockShape);
export const MessageNotif = drawnIcon(MessageNotifShape);
export const MessageProgramming = drawnIcon(MessageProgrammingShape);
export const MessageQuestion = drawnIcon(MessageQuestionShape);
export const MessageText1 = drawnIcon(MessageText1Shape);
export const Messages2 = drawnIcon(Messages2Shape);
export const MoneyRecive = drawnIcon(MoneyReciveShape);
export const Moon = drawnIcon(MoonShape);
export const Pause = drawnIcon(PauseShape);
export const Play = drawnIcon(PlayShape);
export const PlayCircle = drawnIcon(PlayCircleShape);
export const Profile = drawnIcon(ProfileShape);
export const ReceiptItem = drawnIcon(ReceiptItemShape);
export const ReceiptSearch = drawnIcon(ReceiptSearchShape);
export const Record = drawnIcon(RecordShape);
export const Refresh = drawnIcon(RefreshShape);
export const Refresh2 = drawnIcon(Refresh2Shape);
export const SearchNormal1 = drawnIcon(SearchNormal1Shape);
export const Setting2 = drawnIcon(Setting2Shape);
export const Share = drawnIcon(ShareShape);
export const SidebarLeft = drawnIcon(SidebarLeftShape);
export const SidebarRight = drawnIcon(SidebarRightShape);
export const Sms = drawnIcon(SmsShape);
export const StopCircle = drawnIcon(StopCircleShape);
export const Sun1 = drawnIcon(Sun1Shape);
export const TickCircle = drawnIcon(TickCircleShape);
export const Trade = drawnIcon(TradeShape);
export const Trash = drawnIcon(TrashShape);
export const TrendDown = drawnIcon(TrendDownShape);
export const TrendUp = drawnIcon(TrendUpShape);
export const User = drawnIcon(UserShape);
export const Wallet3 = drawnIcon(Wallet3Shape);
