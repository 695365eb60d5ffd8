import { Document, DocumentCode, DocumentText } from '../../frame';
import { fileKindOf, type FileKind } from './fileTree';

const iconOfKind: Record<FileKind, typeof Document> = {
  bundle: Document,
  python: DocumentCode,
  json: Document,
  markdown: DocumentText,
  generic: DocumentText,
};

/** The row icon of a file, by the kind its name tells. */
export function FileTypeIcon({ name, size = 16 }: { name: string; size?: number }) {
  const kind = fileKindOf(name);
  const Icon = iconOfKind[kind];
  return (
    <span data-file-kind={kind} className="inline-flex shrink-0">
      <Icon size={size} color="currentColor" aria-hidden="true" />
    </span>
  );
}
