// Markdown written by a model: GitHub-flavoured, with code shown as copyable code blocks, json fences hidden,
// no raw HTML, no image fetched from the network and links opened by the system's browser.

import { memo, type ComponentPropsWithoutRef, type MouseEvent, type ReactNode } from 'react';
import Markdown, { defaultUrlTransform, type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { joinClassNames, openExternalUrl } from '../../frame';
import { CodeBlock, codeBlockText } from '../docs/CodeBlock';
import { markdownBlocks } from './markdownBlocks';

export type AssistantMarkdownVariant = 'default' | 'reasoning';

export interface AssistantMarkdownProps {
  children: string;
  variant?: AssistantMarkdownVariant;
  /** Renders only the span elements of markdown (bold, code, links), in a span: for one-line texts. */
  inline?: boolean;
  className?: string;
}

const variantClass: Record<AssistantMarkdownVariant, string> = {
  default: 'text-[13px] leading-[1.6] text-text-primary',
  reasoning: 'text-[12px] leading-[1.55] text-text-tertiary',
};

const blockClass =
  'break-words [&_a]:text-lime [&_a]:underline [&_blockquote]:border-l-2 [&_blockquote]:border-border-subtle [&_blockquote]:pl-3 [&_h1]:text-[1.15em] [&_h1]:font-semibold [&_h2]:text-[1.1em] [&_h2]:font-semibold [&_h3]:font-semibold [&_li+li]:mt-1 [&_ol]:list-decimal [&_ol]:pl-5 [&_ul]:list-disc [&_ul]:pl-5 [&_td]:border [&_td]:border-border-subtle [&_td]:px-2 [&_td]:py-1 [&_th]:border [&_th]:border-border-subtle [&_th]:px-2 [&_th]:py-1 [&_th]:text-left [&>*+*]:mt-2';

const inlineCodeClass = 'rounded-[3px] bg-bg-elevated px-1 font-mono text-[12px]';

/** Languages a model names for Python or plain text, shown as Python. */
const pythonAliases: readonly string[] = ['py', 'text'];

/** Images load only from addresses that hold their data in the page; anything else would reach the network. */
export function isLocalImageUrl(url: unknown): url is string {
  return typeof url === 'string' && /^(data|blob):/i.test(url.trim());
}

interface MarkdownNode {
  type: string;
  value?: string;
  children?: MarkdownNode[];
}

/** Raw HTML in the text becomes literal text: shown as written, never parsed into elements. */
function remarkHtmlAsText() {
  const walk = (node: MarkdownNode, inParagraph: boolean) => {
    node.children = node.children?.map((child) => {
      if (child.type !== 'html') {
        walk(child, inParagraph || child.type === 'paragraph');
        return child;
      }
      const text = { type: 'text', value: child.value ?? '' };
      return inParagraph ? text : { type: 'paragraph', children: [text] };
    });
  };
  return (tree: MarkdownNode) => walk(tree, false);
}

function urlTransform(url: string, key: string): string {
  if (key === 'src' && isLocalImageUrl(url)) return url.trim();
  return defaultUrlTransform(url);
}

function openLink(event: MouseEvent<HTMLAnchorElement>, href: string | undefined) {
  event.preventDefault();
  if (href) void openExternalUrl(href);
}

/** The language of a code element's class, as its code block shows it; null for inline code, '' for hidden. */
export function fenceLanguage(className: string | undefined): string | null {
  const match = /(?:^|\s)language-(\w+)/.exec(className ?? '');
  if (!match) return null;
  const language = match[1]!.toLowerCase();
  if (language === 'json') return '';
  return pythonAliases.includes(language) ? 'python' : language;
}

type ElementProps<T extends keyof HTMLElementTagNameMap> = ComponentPropsWithoutRef<T> & { node?: unknown };

const components: Components = {
  pre: ({ children }: ElementProps<'pre'>) => <>{children}</>,
  code: ({ className, children }: ElementProps<'code'>) => {
    const language = fenceLanguage(className);
    if (language === '') return null;
    const text = codeBlockText(children as ReactNode).replace(/\n$/, '');
    if (language === null) return <code className={inlineCodeClass}>{text}</code>;
    return (
      <CodeBlock tight language={language}>
        {text}
      </CodeBlock>
    );
  },
  table: ({ node: _node, ...props }: ElementProps<'table'>) => (
    <div className="w-full overflow-x-auto">
      <table {...props} className="border-collapse text-[12px]" />
    </div>
  ),
  img: ({ src, alt }: ElementProps<'img'>) =>
    isLocalImageUrl(src) ? (
      <img src={src} alt={alt ?? ''} className="max-w-full" />
    ) : (
      <span data-image-text="">{alt ?? ''}</span>
    ),
  a: ({ href, children, title }: ElementProps<'a'>) => (
    <a href={href} title={title} rel="noreferrer noopener" onClick={(event) => openLink(event, href)}>
      {children}
    </a>
  ),
};

const inlineComponents: Components = {
  ...components,
  p: ({ children }: ElementProps<'p'>) => <>{children}</>,
};

/** One block, rendered again only when its own text changes. */
const MarkdownBlock = memo(function MarkdownBlock({ text }: { text: string }) {
  return (
    <Markdown remarkPlugins={[remarkGfm, remarkHtmlAsText]} components={components} urlTransform={urlTransform}>
      {text}
    </Markdown>
  );
});

export function AssistantMarkdown({ children, variant = 'default', inline = false, className }: AssistantMarkdownProps) {
  if (inline) {
    return (
      <span className={joinClassNames('[&_a]:text-lime [&_a]:underline', className)}>
        <Markdown
          remarkPlugins={[remarkGfm, remarkHtmlAsText]}
          components={inlineComponents}
          urlTransform={urlTransform}
          allowedElements={['p', 'strong', 'em', 'del', 'code', 'a', 'br', 'img']}
          unwrapDisallowed
        >
          {children}
        </Markdown>
      </span>
    );
  }
  // Finished blocks keep their elements while a streamed reply grows; only the last one renders again.
  return (
    <div className={joinClassNames(variantClass[variant], blockClass, className)} data-variant={variant}>
      {markdownBlocks(children).map((block, index) => (
        <MarkdownBlock key={index} text={block} />
      ))}
    </div>
  );
}
