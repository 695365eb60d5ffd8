import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { AssistantEmptyState, assistantTips } from './AssistantEmptyState';

afterEach(cleanup);

describe('AssistantEmptyState', () => {
  it('by default shows the robot, the title, the text and the three tips in order', () => {
    render(<AssistantEmptyState />);
    const card = screen.getByRole('status');
    expect(card.dataset.variant).toBe('default');
    expect(within(card).getByRole('heading', { level: 3 }).textContent).toBe('Orvantelix AI');
    expect(card.textContent).toContain('Connect your provider API key, pick a model, then chat with the coding assistant.');
    expect(within(card).getByRole('heading', { level: 4 }).textContent).toBe('Getting started');
    const tips = within(card).getAllByRole('listitem');
    expect(tips.map((tip) => tip.dataset.tip)).toEqual(['connect', 'files', 'mention']);
    expect(tips.map((tip) => tip.textContent)).toEqual([
      'Use Connect model to add your API key',
      'Open files in the workspace so the AI can edit them',
      '@Type @ in the message box to reference a file',
    ]);
    expect(tips.map((tip) => tip.querySelector('strong')?.textContent ?? null)).toEqual(['Connect model', null, '@']);
    expect(card.querySelector('svg[width="26"]')).not.toBeNull();
    expect(assistantTips.map((tip) => tip.id)).toEqual(['connect', 'files', 'mention']);
  });

  it('for a missing workspace folder points to the Files sidebar and lists no tips', () => {
    render(<AssistantEmptyState variant="workspace" />);
    const card = screen.getByRole('status');
    expect(card.dataset.variant).toBe('workspace');
    expect(card.textContent).toBe(
      'Orvantelix AISelect a workspace folder in the Files sidebar to use the coding assistant.',
    );
    expect(card.querySelector('strong')?.textContent).toBe('Files');
    expect(within(card).queryAllByRole('listitem')).toHaveLength(0);
  });
});
