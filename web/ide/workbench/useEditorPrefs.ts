// The editor's theme and font size, read once and stored on each change.
import { useEffect, useState } from 'react';
import {
  readEditorFontSizePx,
  readEditorThemeId,
  writeEditorFontSizePx,
  writeEditorThemeId,
  type EditorThemeId,
} from './editorPrefs';

export function useEditorPrefs() {
  const [themeId, setThemeId] = useState<EditorThemeId | string>(readEditorThemeId);
  const [fontSizePx, setFontSizePx] = useState(readEditorFontSizePx);
  useEffect(() => writeEditorThemeId(themeId), [themeId]);
  useEffect(() => writeEditorFontSizePx(fontSizePx), [fontSizePx]);
  return { themeId, setThemeId, fontSizePx, setFontSizePx };
}
