import { useRef, useState, type ChangeEvent } from 'react';
import { useNavigate } from 'react-router';
import {
  Avatar,
  Button,
  Card,
  ClippedText,
  Key,
  PageHeader,
  signOut,
  storeUserRecord,
  toastError,
  Trash,
  useAppStore,
  User,
  type UserData,
  withoutBidiControls,
  isObject,
} from '../frame';
import { uploadAvatar } from './accountService';
import { downscaleAvatarImage } from './avatarImage';
import { ChangePasswordDialog, DeleteAccountDialog, EditProfileDialog } from './settingsDialogs';

/** The packed picture shown while the user has no avatar of their own. */
export const defaultAvatarPath = '/images/default_avatar.png';
export const avatarFailedText = 'Could not update avatar.';

/** Puts a changed user record in the store and in storage (the token stays in the protected store). */
function keepUser(user: UserData): void {
  useAppStore.getState().setUser(user);
  storeUserRecord(user, window.localStorage);
}

function ProfileValue({ label, value }: { label: string; value: unknown }) {
  return (
    <div className="flex min-w-[140px] max-w-[20rem] flex-col gap-1">
      <span className="text-xs text-[var(--color-text-tertiary)]">{label}</span>
      <ClippedText text={value} className="text-sm font-medium text-[var(--color-text-primary)]" />
    </div>
  );
}

/** The signed-in user's profile: avatar, name and user name, password and the account itself. */
export function SettingsPage() {
  const user = useAppStore((state) => state.user) ?? {};
  const clearUserAndIsAuthenticated = useAppStore((state) => state.clearUserAndIsAuthenticated);
  const navigate = useNavigate();
  const picker = useRef<HTMLInputElement>(null);
  const [dialog, setDialog] = useState<'none' | 'delete' | 'profile' | 'password'>('none');
  const close = () => setDialog('none');
  const endSession = () => void signOut(clearUserAndIsAuthenticated, (to) => void navigate(to));

  const changeAvatar = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    try {
      const dataUrl = await downscaleAvatarImage(file);
      const answer = await uploadAvatar(dataUrl);
      const current = useAppStore.getState().user;
      if (isObject(answer) && answer.success === true && current) {
        keepUser({ ...current, avatar: dataUrl });
        return;
      }
    } catch {
      // An unreadable picture or an upload without an answer: the old avatar stays.
    }
    toastError(avatarFailedText);
  };

  const fullName = withoutBidiControls(`${user.first_name ?? ''} ${user.last_name ?? ''}`);
  const avatar = typeof user.avatar === 'string' && user.avatar !== '' ? user.avatar : defaultAvatarPath;

  return (
    <section aria-label="Settings" className="flex flex-1 flex-col gap-6 overflow-y-auto p-6">
      <PageHeader title="Settings" description="View and manage your profile." />
      <div className="flex items-start justify-between gap-4">
        <div className="flex flex-col items-center gap-3">
          <Avatar src={avatar} alt={fullName} size="4xl" status="online" />
          <Button
            variant="secondary"
            size="sm"
            className="!bg-[#1e3a5f] !text-white"
            onClick={() => picker.current?.click()}
          >
            Change Avatar
          </Button>
          <input
            ref={picker}
            type="file"
            accept="image/*"
            hidden
            data-testid="avatar-picker"
            onChange={(event) => void changeAvatar(event)}
          />
        </div>
        <Button
          variant="warning"
          size="sm"
          className="!bg-[#7f1d1d] !text-white"
          icon={<Trash size={16} variant="Bulk" color="currentColor" />}
          onClick={() => setDialog('delete')}
        >
          Delete Account
        </Button>
      </div>
      <Card variant="standard">
        <h2 className="mb-4 text-lg font-semibold text-[var(--color-text-primary)]">Orvantelix User Profile</h2>
        <div className="flex flex-wrap items-end gap-6">
          <ProfileValue label="First Name" value={user.first_name} />
          <ProfileValue label="Last Name" value={user.last_name} />
          <ProfileValue label="Username" value={user.username} />
          <ProfileValue label="Email" value={user.email} />
          <div className="ml-auto flex gap-2">
            <Button
              variant="secondary"
              size="sm"
              icon={<User size={16} variant="Bulk" color="currentColor" />}
              onClick={() => setDialog('profile')}
            >
              Edit Profile
            </Button>
            <Button
              variant="secondary"
              size="sm"
              icon={<Key size={16} variant="Bulk" color="currentColor" />}
              onClick={() => setDialog('password')}
            >
              Change Password
            </Button>
          </div>
        </div>
      </Card>
      <DeleteAccountDialog open={dialog === 'delete'} onClose={close} onDeleted={endSession} />
      <EditProfileDialog open={dialog === 'profile'} user={user} onClose={close} onSaved={keepUser} />
      <ChangePasswordDialog open={dialog === 'password'} onClose={close} onChanged={endSession} />
    </section>
  );
}
