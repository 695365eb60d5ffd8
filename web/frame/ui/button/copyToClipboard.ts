/**
 * Hands the text to the system clipboard. Answers true when it was handed over; falls back to a
 * hidden text field and the document's copy command when the clipboard interface refuses.
 */
export async function copyToClipboard(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // The clipboard interface is missing or refused: fall back to the copy command.
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  Object.assign(field.style, { position: 'fixed', top: '0', left: '0', opacity: '0' });
  try {
    document.body.appendChild(field);
    field.select();
    document.execCommand('copy');
    return true;
  } catch {
    return false;
  } finally {
    field.remove();
  }
}
