/// <reference types="react-syntax-highlighter" />
import { Children, useEffect, useRef, useState, type ReactNode } from 'react';
import SyntaxHighlighter from 'react-syntax-highlighter/dist/esm/prism-light';
import python from 'react-syntax-highlighter/dist/esm/languages/prism/python';
import { Copy, copyToClipboard, joinClassNames, TickCircle } from '../../frame';
import { docStyles } from './docStyles';
import './codeBlock.css';

// The light build carries no grammar of its own: only Python is registered (its grammar brings the alias "py"),
// so the bundle stays small.
SyntaxHighlighter.registerLanguage('python', python);

/** The languages that are highlighted; any other is shown as plain text. */
export const highlightedLanguages: readonly string[] = ['python', 'py'];

/** How long the copy button shows "Copied" after a successful copy. */
export const copiedStateMs = 2000;

export interface CodeBlockProps {
  children?: ReactNode;
  tight?: boolean;
  language?: string;
}

/** The text of the block: a string as is, a list's strings joined with nothing between them. */
export function codeBlockText(children: ReactNode): string {
  if (typeof children === 'string') return children;
  if (children === null || children === undefined || typeof children === 'boolean') return '';
  if (Array.isArray(children)) return Children.toArray(children).map(codeBlockText).join('');
  return String(children);
}

/** A highlighted code block with a copy button; the code is shown exactly as given, never wrapped. */
export function CodeBlock({ children, tight = false, language = 'python' }: CodeBlockProps) {
  const code = codeBlockText(children);
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    if (!(await copyToClipboard(code))) return;
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), copiedStateMs);
  };

  const codeClass = `language-${language}`;
  return (
    <div className={joinClassNames(docStyles.codeBlockWrap, tight && docStyles.codeBlockWrapTight)}>
      <button
        type="button"
        className={docStyles.codeBlockCopy}
        title={copied ? 'Copied' : 'Copy'}
        aria-label={copied ? 'Copied' : 'Copy code to clipboard'}
        onClick={() => void copy()}
      >
        {copied ? (
          <TickCircle size={14} variant="Bulk" color="var(--color-lime)" />
        ) : (
          <Copy size={14} variant="Bulk" color="currentColor" />
        )}
      </button>
      {highlightedLanguages.includes(language) ? (
        <SyntaxHighlighter
          language={language}
          useInlineStyles={false}
          PreTag="pre"
          className={docStyles.codeBlock}
          codeTagProps={{ className: codeClass }}
        >
          {code}
        </SyntaxHighlighter>
      ) : (
        <pre className={docStyles.codeBlock}>
          <code className={codeClass}>{code}</code>
        </pre>
      )}
    </div>
  );
}
