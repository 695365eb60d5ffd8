import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TabPanel, TabPanels, Tabs, type TabItem } from './Tabs';

afterEach(cleanup);

const items: TabItem[] = [
  { key: 'code', label: 'Code' },
  { key: 'logs', label: 'Logs', badge: 3 },
  { key: 'plots', label: 'Plots', disabled: true },
];

const selected = () => screen.getAllByRole('tab').filter((t) => t.getAttribute('aria-selected') === 'true');
const tab = (name: string) => screen.getByRole('tab', { name: new RegExp(name) });

describe('Tabs', () => {
  it('uncontrolled: starts on the first tab, follows clicks and reports each one', () => {
    const onChange = vi.fn();
    render(<Tabs items={items} onChange={onChange} />);
    expect(selected().map((t) => t.textContent)).toEqual(['Code']);
    fireEvent.click(tab('Logs'));
    expect(selected().map((t) => t.textContent)).toEqual(['Logs3']);
    fireEvent.click(tab('Logs'));
    expect(onChange.mock.calls).toEqual([['logs'], ['logs']]);
  });

  it('uncontrolled: starts on defaultActiveKey', () => {
    render(<Tabs items={items} defaultActiveKey="logs" />);
    expect(tab('Logs').getAttribute('aria-selected')).toBe('true');
  });

  it('controlled: changes only when the caller passes a new key', () => {
    const onChange = vi.fn();
    const { rerender } = render(<Tabs items={items} activeKey="code" onChange={onChange} />);
    fireEvent.click(tab('Logs'));
    expect(onChange).toHaveBeenCalledWith('logs');
    expect(tab('Code').getAttribute('aria-selected')).toBe('true');
    rerender(<Tabs items={items} activeKey="logs" onChange={onChange} />);
    expect(tab('Logs').getAttribute('aria-selected')).toBe('true');
  });

  it('a disabled tab cannot be chosen but can be the active one', () => {
    const onChange = vi.fn();
    const { rerender } = render(<Tabs items={items} onChange={onChange} />);
    fireEvent.click(tab('Plots'));
    expect(onChange).not.toHaveBeenCalled();
    rerender(<Tabs items={items} activeKey="plots" />);
    expect(tab('Plots').getAttribute('aria-selected')).toBe('true');
  });

  it('without items nothing is active, and the list tells its orientation', () => {
    render(<Tabs items={[]} orientation="vertical" />);
    expect(screen.getByRole('tablist').getAttribute('aria-orientation')).toBe('vertical');
    expect(screen.queryAllByRole('tab')).toEqual([]);
  });
});

describe('TabPanels', () => {
  function Editor({ name }: { name: string }) {
    const [text, setText] = useState('');
    return <input aria-label={name} value={text} onChange={(e) => setText(e.target.value)} />;
  }

  /** Panels "a" and "b", each with an editor of its own under the same label. */
  function TwoEditors({ activeKey }: { activeKey: string }) {
    return (
      <TabPanels activeKey={activeKey}>
        <TabPanel tabKey="a">
          <Editor name="field" />
        </TabPanel>
        <TabPanel tabKey="b">
          <Editor name="field" />
        </TabPanel>
      </TabPanels>
    );
  }

  it('mounts only the active panel, so the others lose their state', () => {
    const { rerender } = render(<TwoEditors activeKey="a" />);
    fireEvent.change(screen.getByLabelText('field'), { target: { value: 'typed' } });
    expect(screen.getAllByRole('tabpanel')).toHaveLength(1);
    rerender(<TwoEditors activeKey="b" />);
    expect((screen.getByLabelText('field') as HTMLInputElement).value).toBe('');
  });

  it('renders nothing when no panel matches', () => {
    const { container } = render(
      <TabPanels activeKey="">
        <TabPanel tabKey="a">A</TabPanel>
      </TabPanels>,
    );
    expect(container.innerHTML).toBe('');
  });
});
