// The assistant's robot glyph: the default empty state and the assistant tab of the Tools & Resources panel.

export interface AssistantRobotIconProps {
  /** Width and height in pixels. */
  size?: number;
  className?: string;
  /** Hidden from assistive technology unless the caller gives it a meaning of its own. */
  ariaHidden?: boolean;
}

export function AssistantRobotIcon({ size = 16, className, ariaHidden = true }: AssistantRobotIconProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.75}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={className}
      aria-hidden={ariaHidden ? true : undefined}
      focusable="false"
    >
      <line x1="12" y1="3" x2="12" y2="5" />
      <circle cx="12" cy="2" r="1" fill="currentColor" stroke="none" />
      <rect x="5" y="6" width="14" height="12" rx="3.5" />
      <circle cx="9.25" cy="11.5" r="1.35" fill="currentColor" stroke="none" />
      <circle cx="14.75" cy="11.5" r="1.35" fill="currentColor" stroke="none" />
      <line x1="8.5" y1="15.5" x2="15.5" y2="15.5" />
      <path d="M3 11.5V14.5A1.5 1.5 0 0 0 4.5 16H5" />
      <path d="M21 11.5V14.5A1.5 1.5 0 0 1 19.5 16H19" />
    </svg>
  );
}
