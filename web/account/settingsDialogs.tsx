import { useEffect, useEffectEvent, useRef, useState, type FormEvent, type ReactElement, type ReactNode } from 'react';
import { Button, friendlyErrorMessage, Input, Key, Modal, toastError, Trash, User, type UserData, isObject } from '../frame';
import { changePassword, checkUsernameAvailability, deleteUserAccount, updateUserProfile } from './accountService';

/** Quiet time after the last change of the user name before its availability check starts. */
export const usernameCheckDelayMs = 1000;
export const usernameTakenText = 'Username already taken.';
const requiredText = 'Required.';
const dialogIcon = { size: 24, variant: 'Bulk', color: 'currentColor' } as const;

interface SettingsDialogProps {
  open: boolean;
  busy: boolean;
  onClose(): void;
  icon: ReactElement;
  intent?: 'default' | 'destructive';
  title: string;
  description: string;
  actionLabel: string;
  actionVariant?: 'primary' | 'warning';
  actionDisabled?: boolean;
  onAction(): void;
  children?: ReactNode;
}

/** A small dialog with Cancel and one action; while its request runs nothing closes it. */
function SettingsDialog({
  open,
  busy,
  onClose,
  icon,
  intent = 'default',
  title,
  description,
  actionLabel,
  actionVariant = 'primary',
  actionDisabled = false,
  onAction,
  children,
}: SettingsDialogProps) {
  const close = () => {
    if (!busy) onClose();
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!busy && !actionDisabled) onAction();
  };
  const formId = `settings-dialog-${actionLabel.replace(/\s+/g, '-').toLowerCase()}`;
  return (
    <Modal
      open={open}
      onClose={close}
      size="sm"
      icon={icon}
      intent={intent}
      title={title}
      description={description}
      footer={
        <>
          <Button variant="secondary" size="sm" disabled={busy} onClick={close}>
            Cancel
          </Button>
          <Button
            type="submit"
            form={formId}
            variant={actionVariant}
            size="sm"
            isLoading={busy}
            disabled={actionDisabled}
            className={actionVariant === 'warning' ? '!bg-[var(--color-error)] !text-white' : undefined}
          >
            {actionLabel}
          </Button>
        </>
      }
    >
      <form id={formId} className="flex flex-col gap-3" onSubmit={submit} noValidate>
        {children}
      </form>
    </Modal>
  );
}

export interface DeleteAccountDialogProps {
  open: boolean;
  onClose(): void;
  onDeleted(): void;
}

export function DeleteAccountDialog({ open, onClose, onDeleted }: DeleteAccountDialogProps) {
  const [deleting, setDeleting] = useState(false);
  const remove = async () => {
    setDeleting(true);
    try {
      const result = await deleteUserAccount();
      if (result.success) {
        onClose();
        onDeleted();
      } else {
        toastError(friendlyErrorMessage(result.error, { fallback: 'Could not delete account.' }));
      }
    } finally {
      setDeleting(false);
    }
  };
  return (
    <SettingsDialog
      open={open}
      busy={deleting}
      onClose={onClose}
      icon={<Trash {...dialogIcon} />}
      intent="destructive"
      title="Delete account"
      description="This will permanently delete your Orvantelix account and sign you out. This action cannot be undone."
      actionLabel="Delete account"
      actionVariant="warning"
      onAction={() => void remove()}
    />
  );
}

interface PasswordTexts {
  current: string;
  next: string;
  confirm: string;
}
const noPasswords: PasswordTexts = { current: '', next: '', confirm: '' };

/** The first failing check of the password dialog, as errors under its fields (empty when all pass). */
export function passwordChangeErrors(texts: PasswordTexts): Partial<PasswordTexts> {
  const empty = (Object.keys(texts) as (keyof PasswordTexts)[]).filter((key) => texts[key].trim() === '');
  if (empty.length > 0) return Object.fromEntries(empty.map((key) => [key, requiredText]));
  if (texts.current.length < 6) return { current: 'Must be at least 6 characters.' };
  if (texts.next.length < 6) return { next: 'Must be at least 6 characters.' };
  if (texts.next === texts.current) return { next: 'Must be different from your current password.' };
  if (texts.confirm !== texts.next) return { confirm: 'Does not match new password.' };
  return {};
}

export interface ChangePasswordDialogProps {
  open: boolean;
  onClose(): void;
  onChanged(): void;
}

export function ChangePasswordDialog({ open, onClose, onChanged }: ChangePasswordDialogProps) {
  const [texts, setTexts] = useState<PasswordTexts>(noPasswords);
  const [errors, setErrors] = useState<Partial<PasswordTexts>>({});
  const [changing, setChanging] = useState(false);

  const reset = () => {
    setTexts(noPasswords);
    setErrors({});
  };
  // Each opening starts empty.
  useEffect(() => {
    if (open) reset();
  }, [open]);

  const type = (key: keyof PasswordTexts) => (event: { target: { value: string } }) => {
    const value = event.target.value;
    setTexts((before) => ({ ...before, [key]: value }));
    setErrors((before) => ({ ...before, [key]: '' }));
  };

  const change = async () => {
    setErrors({});
    const problems = passwordChangeErrors(texts);
    if (Object.keys(problems).length > 0) {
      setErrors(problems);
      return;
    }
    setChanging(true);
    try {
      const result = await changePassword(texts.current, texts.next);
      if (result.success) {
        onClose();
        reset();
        onChanged();
      } else {
        setErrors({ current: result.error || 'Password change failed.' });
      }
    } finally {
      setChanging(false);
    }
  };

  const field = (key: keyof PasswordTexts, label: string, autoComplete: string) => (
    <Input
      label={label}
      type="password"
      autoComplete={autoComplete}
      value={texts[key]}
      onChange={type(key)}
      disabled={changing}
      error={errors[key]}
    />
  );
  return (
    <SettingsDialog
      open={open}
      busy={changing}
      onClose={() => {
        onClose();
        reset();
      }}
      icon={<Key {...dialogIcon} />}
      title="Change password"
      description="Enter your current password and choose a new one (min. 6 characters)."
      actionLabel="Change password"
      onAction={() => void change()}
    >
      {field('current', 'Current password', 'current-password')}
      {field('next', 'New password', 'new-password')}
      {field('confirm', 'Confirm new password', 'new-password')}
    </SettingsDialog>
  );
}

interface ProfileTexts {
  first: string;
  last: string;
  user: string;
}

/** The user record after a profile update: the answer's fields with this session's token kept. */
export function updatedUserRecord(current: UserData, answered: UserData): UserData {
  const next: UserData = { ...answered };
  delete next.token;
  if (typeof current.token === 'string') next.token = current.token;
  if (next.email === undefined || next.email === null || next.email === '') next.email = current.email;
  if (typeof answered.user_name === 'string' && answered.username === undefined) next.username = answered.user_name;
  return next;
}

export interface EditProfileDialogProps {
  open: boolean;
  user: UserData;
  onClose(): void;
  onSaved(user: UserData): void;
}

/**
 * The profile dialog. The availability of a changed user name is checked after a quiet time; every
 * change of the name, and every opening and closing, voids the check under way (its check number moves on).
 */
export function EditProfileDialog({ open, user, onClose, onSaved }: EditProfileDialogProps) {
  const [texts, setTexts] = useState<ProfileTexts>({ first: '', last: '', user: '' });
  const [errors, setErrors] = useState<Partial<ProfileTexts>>({});
  const [formMessage, setFormMessage] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [checking, setChecking] = useState(false);
  const [available, setAvailable] = useState(false);
  const checkNumber = useRef(0);
  const waiting = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const currentName = (user.username ?? '').trim();

  const voidCheck = () => {
    clearTimeout(waiting.current);
    waiting.current = undefined;
    checkNumber.current += 1;
    setChecking(false);
  };
  useEffect(() => () => clearTimeout(waiting.current), []);

  const dropTakenError = () => setErrors((before) => (before.user === usernameTakenText ? { ...before, user: '' } : before));

  const scheduleCheck = (text: string) => {
    voidCheck();
    const wanted = text.trim();
    setAvailable(false);
    dropTakenError();
    if (wanted === '' || wanted.length <= 3 || wanted === currentName) return;
    const mine = checkNumber.current;
    setFormMessage(null);
    waiting.current = setTimeout(() => {
      waiting.current = undefined;
      setChecking(true);
      const stillValid = () => mine === checkNumber.current;
      checkUsernameAvailability(wanted).then(
        (answer) => {
          if (!stillValid()) return;
          if (isObject(answer) && answer.taken === true) {
            setErrors((before) => ({ ...before, user: usernameTakenText }));
            setAvailable(false);
          } else {
            setAvailable(true);
          }
          setChecking(false);
        },
        () => {
          if (!stillValid()) return;
          setAvailable(false);
          toastError('Could not verify username. Try again.');
          setChecking(false);
        },
      );
    }, usernameCheckDelayMs);
  };

  // Only an opening refills; later changes of the user do not overwrite what is being typed.
  const fillFromUser = useEffectEvent(() => {
    const filled = { first: user.first_name ?? '', last: user.last_name ?? '', user: user.username ?? '' };
    setTexts(filled);
    scheduleCheck(filled.user);
  });
  // Opening fills the fields from the user and starts afresh; closing voids any check.
  useEffect(() => {
    voidCheck();
    setErrors({});
    setFormMessage(null);
    setAvailable(false);
    if (open) fillFromUser();
  }, [open]);

  const type = (key: keyof ProfileTexts) => (event: { target: { value: string } }) => {
    const value = event.target.value;
    setTexts((before) => ({ ...before, [key]: value }));
    setErrors((before) => ({ ...before, [key]: '' }));
    setFormMessage(null);
    if (key === 'user') scheduleCheck(value);
  };

  const save = async () => {
    setErrors({});
    setFormMessage(null);
    const first = texts.first.trim();
    const last = texts.last.trim();
    const name = texts.user.trim();
    const marked: Partial<ProfileTexts> = {};
    if (first === '') marked.first = requiredText;
    if (last === '') marked.last = requiredText;
    if (name === '') marked.user = requiredText;
    else if (name.length <= 3) marked.user = 'At least 4 characters.';
    if (Object.keys(marked).length > 0) {
      setErrors(marked);
      return;
    }
    if (checking) {
      setFormMessage('Please wait for the username check to finish.');
      return;
    }
    if (errors.user === usernameTakenText) {
      setErrors({ user: usernameTakenText });
      return;
    }
    // From here the dialog is busy: the save checks a changed name itself, so a waiting check is dropped.
    setSaving(true);
    try {
      if (name !== currentName) {
        voidCheck();
        let answer: unknown;
        try {
          answer = await checkUsernameAvailability(name);
        } catch {
          toastError('Could not verify username.');
          return;
        }
        if (isObject(answer) && answer.taken === true) {
          setErrors({ user: usernameTakenText });
          return;
        }
      }
      const result = await updateUserProfile({ first_name: first, last_name: last, user_name: name });
      if (result.success && isObject(result.user)) {
        onSaved(updatedUserRecord(user, result.user));
        onClose();
        setErrors({});
      } else {
        toastError(friendlyErrorMessage(result.error, { fallback: 'Could not update profile.' }));
      }
    } finally {
      setSaving(false);
    }
  };

  const typedName = texts.user.trim();
  const changedName = typedName.length >= 4 && typedName !== currentName;
  const showAvailable = !errors.user && available && changedName;
  const showChecking = !errors.user && !showAvailable && checking && changedName;
  const blocked = saving || checking || errors.user === usernameTakenText;

  return (
    <SettingsDialog
      open={open}
      busy={saving}
      onClose={onClose}
      icon={<User {...dialogIcon} />}
      title="Edit profile"
      description={formMessage ?? 'Update your first name, last name, and username.'}
      actionLabel="Save"
      actionDisabled={blocked}
      onAction={() => void save()}
    >
      <Input
        label="First name"
        autoComplete="given-name"
        value={texts.first}
        onChange={type('first')}
        disabled={saving}
        error={errors.first}
      />
      <Input
        label="Last name"
        autoComplete="family-name"
        value={texts.last}
        onChange={type('last')}
        disabled={saving}
        error={errors.last}
      />
      <Input
        label="Username"
        autoComplete="username"
        value={texts.user}
        onChange={type('user')}
        disabled={saving}
        error={errors.user}
        success={showAvailable}
        successMessage="Username available"
        helperText={showChecking ? 'Checking username availability...' : undefined}
        reserveMessageSpace
      />
    </SettingsDialog>
  );
}
