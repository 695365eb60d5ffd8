import folderPlus from 'bootstrap-icons/icons/folder-plus.svg?raw';
import hddRackFill from 'bootstrap-icons/icons/hdd-rack-fill.svg?raw';
import plusLg from 'bootstrap-icons/icons/plus-lg.svg?raw';
import threeDotsVertical from 'bootstrap-icons/icons/three-dots-vertical.svg?raw';
import xLg from 'bootstrap-icons/icons/x-lg.svg?raw';

interface GlyphPath {
  d: string;
  fillRule?: 'evenodd';
}

/** The paths of one icon file of the set (all its glyphs are 16 × 16 paths filled with the text colour). */
function pathsOf(svg: string): GlyphPath[] {
  return [...svg.matchAll(/<path\b([^>]*)>/g)].map(([, attributes = '']) => ({
    d: /\sd="([^"]*)"/.exec(attributes)?.[1] ?? '',
    ...(/fill-rule="evenodd"/.test(attributes) ? { fillRule: 'evenodd' as const } : {}),
  }));
}

const glyphs = {
  'plus-lg': pathsOf(plusLg),
  'folder-plus': pathsOf(folderPlus),
  'hdd-rack-fill': pathsOf(hddRackFill),
  'three-dots-vertical': pathsOf(threeDotsVertical),
  'x-lg': pathsOf(xLg),
} as const;

export type BootstrapGlyphName = keyof typeof glyphs;

/** A small Bootstrap Icons glyph drawn inline, so it takes the text colour. */
export function BootstrapGlyph({ name, size = 14 }: { name: BootstrapGlyphName; size?: number }) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 16 16"
      fill="currentColor"
      className={`bi bi-${name}`}
      aria-hidden="true"
      focusable="false"
    >
      {glyphs[name].map((path) => (
        <path key={path.d} d={path.d} fillRule={path.fillRule} />
      ))}
    </svg>
  );
}
