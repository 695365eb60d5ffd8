import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UserData } from '../frame';
import * as service from './accountService';
import { avatarTargetSize, hasTranslucentPixel } from './avatarImage';
import { EditProfileDialog, passwordChangeErrors, updatedUserRecord } from './settingsDialogs';

vi.mock('./accountService', () => ({
  checkUsernameAvailability: vi.fn(),
  updateUserProfile: vi.fn(),
  changePassword: vi.fn(),
  deleteUserAccount: vi.fn(),
}));
const mocked = vi.mocked(service);

describe('avatar size', () => {
  it.each([
    [400, 300, 200, 150],
    [300, 400, 150, 200],
    [1000, 1000, 200, 200],
    [400, 301, 200, 151],
    [301, 400, 151, 200],
    [150, 100, 150, 100],
    [200, 200, 200, 200],
    [4000, 3000, 200, 150],
  ])('%i x %i becomes %i x %i', (w, h, width, height) => {
    expect(avatarTargetSize(w, h)).toEqual({ width, height });
  });

  it.each([
    [[0, 0, 0, 255, 9, 9, 9, 255], false],
    [[0, 0, 0, 255, 9, 9, 9, 254], true],
    [[255, 255, 255, 0], true],
  ])('alpha of %j: translucent %s', (bytes, translucent) => {
    expect(hasTranslucentPixel(new Uint8ClampedArray(bytes))).toBe(translucent);
  });
});

describe('password change checks, in their order', () => {
  it.each([
    [
      { current: ' ', next: '', confirm: 'x' },
      { current: 'Required.', next: 'Required.' },
    ],
    [{ current: '12345', next: '1', confirm: '2' }, { current: 'Must be at least 6 characters.' }],
    [{ current: '123456', next: '12345', confirm: '2' }, { next: 'Must be at least 6 characters.' }],
    [{ current: '123456', next: '123456', confirm: '123456' }, { next: 'Must be different from your current password.' }],
    [{ current: '123456', next: '654321', confirm: '65432' }, { confirm: 'Does not match new password.' }],
    [{ current: '123456', next: '654321', confirm: '654321' }, {}],
  ])('%j', (texts, errors) => {
    expect(passwordChangeErrors(texts)).toEqual(errors);
  });
});

describe('the user record after a profile update', () => {
  const current: UserData = { email: 'a@b.c', username: 'old', token: 'mine', avatar: 'x' };
  it.each<[string, UserData, UserData]>([
    [
      'keeps the token of this session',
      { username: 'new', email: 'n@b.c', token: 'theirs' },
      { username: 'new', email: 'n@b.c', token: 'mine' },
    ],
    ['keeps the e-mail when the answer has none', { username: 'new' }, { username: 'new', email: 'a@b.c', token: 'mine' }],
    [
      'takes user_name as the user name',
      { user_name: 'new' },
      { user_name: 'new', username: 'new', email: 'a@b.c', token: 'mine' },
    ],
  ])('%s', (_, answered, expected) => {
    expect(updatedUserRecord(current, answered)).toEqual(expected);
  });
});

const user: UserData = { first_name: 'Ada', last_name: 'Lovelace', username: 'ada1', email: 'ada@x.y', token: 't' };

function Harness({ onSaved }: { onSaved(user: UserData): void }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        reopen
      </button>
      <EditProfileDialog open={open} user={user} onClose={() => setOpen(false)} onSaved={onSaved} />
    </>
  );
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((res) => {
    resolve = res;
  });
  return { promise, resolve };
}

const typeName = (value: string) => fireEvent.change(screen.getByLabelText('Username'), { target: { value } });
const wait = (ms: number) => act(async () => vi.advanceTimersByTime(ms));
const nameMessage = () => {
  const input = screen.getByLabelText('Username');
  return document.getElementById(input.getAttribute('aria-describedby') ?? '')?.textContent ?? '';
};
const saveButton = () => screen.getByRole('button', { name: 'Save' });

describe('Edit profile: the voidable user-name check', { timeout: 30_000 }, () => {
  const onSaved = vi.fn();
  beforeEach(() => {
    vi.resetAllMocks();
    vi.useFakeTimers();
    mocked.updateUserProfile.mockResolvedValue({ success: true, user: { ...user, token: undefined } });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('checks after 1000 ms of quiet, only for the latest text, and shows its outcome', async () => {
    const answer = deferred<unknown>();
    mocked.checkUsernameAvailability.mockReturnValueOnce(answer.promise);
    render(<Harness onSaved={onSaved} />);
    typeName('ada2');
    await wait(600);
    typeName('ada22');
    await wait(999);
    expect(mocked.checkUsernameAvailability).not.toHaveBeenCalled();
    await wait(1);
    expect(mocked.checkUsernameAvailability.mock.calls).toEqual([['ada22']]);
    expect(nameMessage()).toBe('Checking username availability...');
    expect(saveButton()).toHaveProperty('disabled', true);
    await act(async () => answer.resolve({ taken: false }));
    expect(nameMessage()).toBe('Username available');
    expect(saveButton()).toHaveProperty('disabled', false);
  });

  it('a name equal to the current one but for blanks is not checked', async () => {
    render(<Harness onSaved={onSaved} />);
    typeName('  ada1 ');
    await wait(2000);
    expect(mocked.checkUsernameAvailability).not.toHaveBeenCalled();
    expect(nameMessage()).toBe('');
  });

  it('shortening the name while its check runs drops the outcome', async () => {
    const answer = deferred<unknown>();
    mocked.checkUsernameAvailability.mockReturnValueOnce(answer.promise);
    render(<Harness onSaved={onSaved} />);
    typeName('taken1');
    await wait(1000);
    typeName('tak');
    await act(async () => answer.resolve({ taken: true }));
    expect(nameMessage()).toBe('');
    expect(saveButton()).toHaveProperty('disabled', false);
  });

  it('closing and reopening drops the outcome of a check under way', async () => {
    const answer = deferred<unknown>();
    mocked.checkUsernameAvailability.mockReturnValueOnce(answer.promise);
    render(<Harness onSaved={onSaved} />);
    typeName('taken1');
    await wait(1000);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'reopen' }));
    await act(async () => answer.resolve({ taken: true }));
    expect(screen.getByLabelText<HTMLInputElement>('Username').value).toBe('ada1');
    expect(nameMessage()).toBe('');
  });

  it('a taken name blocks Save', async () => {
    mocked.checkUsernameAvailability.mockResolvedValueOnce({ taken: true });
    render(<Harness onSaved={onSaved} />);
    typeName('Taken1');
    await wait(1000);
    expect(nameMessage()).toBe('Username already taken.');
    expect(saveButton()).toHaveProperty('disabled', true);
  });

  it('saving without changes sends the update without any check', async () => {
    render(<Harness onSaved={onSaved} />);
    await act(async () => fireEvent.click(saveButton()));
    expect(mocked.checkUsernameAvailability).not.toHaveBeenCalled();
    expect(mocked.updateUserProfile).toHaveBeenCalledWith({ first_name: 'Ada', last_name: 'Lovelace', user_name: 'ada1' });
    expect(onSaved).toHaveBeenCalledWith({ ...user, token: 't' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('saving within the wait checks the new name itself, once, before the update', async () => {
    mocked.checkUsernameAvailability.mockResolvedValue({ taken: false });
    render(<Harness onSaved={onSaved} />);
    typeName('  ada9 ');
    await wait(300);
    await act(async () => fireEvent.click(saveButton()));
    await wait(2000);
    expect(mocked.checkUsernameAvailability.mock.calls).toEqual([['ada9']]);
    expect(mocked.updateUserProfile).toHaveBeenCalledWith({ first_name: 'Ada', last_name: 'Lovelace', user_name: 'ada9' });
  });

  it.each([
    ['', 'Required.'],
    ['abc', 'At least 4 characters.'],
  ])('a name of %j: %s, nothing sent', async (name, shown) => {
    render(<Harness onSaved={onSaved} />);
    typeName(name);
    await act(async () => fireEvent.click(saveButton()));
    expect(nameMessage()).toBe(shown);
    expect(mocked.updateUserProfile).not.toHaveBeenCalled();
  });

  it('a busy save cannot be closed', async () => {
    const answer = deferred<service.AccountCallResult>();
    mocked.updateUserProfile.mockReturnValueOnce(answer.promise);
    render(<Harness onSaved={onSaved} />);
    await act(async () => fireEvent.click(saveButton()));
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Close modal' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
    await act(async () => answer.resolve({ success: false, error: 'Username already taken.' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.getByLabelText<HTMLInputElement>('First name').value).toBe('Ada');
  });
});
