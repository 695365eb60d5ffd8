// @vitest-environment node

import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  addedLineNumbers,
  assistantDisplayText,
  compactAssistantHistoryText,
  firstBalancedObject,
  normalizeAssistantAction,
  parseAssistantReply,
  splitReasoningAtOpenFence,
  unescapeReplyText,
  type AssistantAction,
} from './replyProtocol';

const fenced = (json: string, before = 'Here you go.\n') => `${before}\`\`\`json\n${json}\n\`\`\``;
const edit: AssistantAction = { type: 'edit_file', fileName: 'a.py', content: 'x = 1' };

describe('parseAssistantReply', () => {
  // answer, reply, actions, parsedFromJson
  it.each<[string, unknown, string | 'whole', AssistantAction[], boolean]>([
    ['plain markdown', '# Title\n\nNo JSON.', 'whole', [], false],
    ['a fenced reply object', fenced('{"reply":"Done it","action":null}'), 'Done it', [], true],
    [
      'the last of two fences',
      `${fenced('{"reply":"first","action":null}')}\n${fenced('{"reply":"second","action":{"type":"edit_active","content":"c"}}', '')}`,
      'second',
      [{ type: 'edit_active', content: 'c' }],
      true,
    ],
    [
      'a fence cut by backticks inside a string',
      fenced('{"reply":"use ```python\\nx\\n``` here","action":null}'),
      'whole',
      [],
      false,
    ],
    ['a raw object', '  {"reply":"raw","action":[]}  ', 'raw', [], true],
    [
      'a raw object followed by prose, braces and escaped quotes in strings',
      'Intro {"reply":"a } \\" {","action":{"type":"edit_file","fileName":" a.py ","content":"x = 1"}} trailing',
      'a } " {',
      [edit],
      true,
    ],
    ['prose with a set literal before the object', 'Use {1, 2} here. {"reply":"hidden"}', 'whole', [], false],
    [
      'an action list with one invalid step',
      '{"reply":"r","action":[{"type":"delete","fileName":"a.py"},{"type":"edit_file","fileName":"a.py","content":"x = 1"}]}',
      'r',
      [edit],
      true,
    ],
    [
      'a reply object without reply',
      '{"action":{"type":"edit_active","content":"z"}}',
      'whole',
      [{ type: 'edit_active', content: 'z' }],
      true,
    ],
    ['a list', '[{"type":"edit_active","content":"z"}]', 'whole', [], true],
    ['a list after white space', '\n\t [1, 2] ', 'whole', [], true],
    ['a number', '42', 'whole', [], false],
    ['a JSON text', '"quoted"', 'whole', [], false],
    ['JSON true', 'true', 'whole', [], false],
    ['JSON null in a fence', fenced('null'), 'whole', [], false],
    ['a non-text', 17, '', [], false],
  ])('%s', (_name, answer, reply, actions, parsedFromJson) => {
    const text = typeof answer === 'string' ? answer : '';
    expect(parseAssistantReply(answer)).toEqual({
      reply: reply === 'whole' ? text : reply,
      actions,
      rawText: text,
      parsedFromJson,
    });
  });
});

describe('normalizeAssistantAction', () => {
  it.each<[unknown, AssistantAction | undefined]>([
    [null, undefined],
    ['create', undefined],
    [{ content: 'x' }, undefined],
    [{ type: '', content: 'x' }, undefined],
    [{ type: 'rename', fileName: 'a.py' }, undefined],
    [
      { type: 'edit_active', fileName: 'a.py', content: 'c' },
      { type: 'edit_active', content: 'c' },
    ],
    [{ type: 'edit_active' }, { type: 'edit_active', content: '' }],
    [{ type: 'create', fileName: '  ', content: 'c' }, undefined],
    [{ type: 'create', fileName: 7, content: 'c' }, undefined],
    [
      { type: 'create', fileName: ' u/b.py ', content: null },
      { type: 'create', fileName: 'u/b.py', content: '' },
    ],
    [{ type: 'edit_file', fileName: 'a.py', content: 3 }, undefined],
    [{ type: 'edit_file', fileName: 'a.py', content: 'x = 1', extra: true }, edit],
  ])('%j gives %j', (value, expected) => {
    expect(normalizeAssistantAction(value)).toEqual(expected);
  });
});

describe('the displayed text', () => {
  it.each([
    ['', ''],
    ['   ', '   '],
    [fenced('{"reply":"Line\\\\none","action":null}'), 'Line\none'],
    [fenced('{"reply":"  ","action":null}', 'Before the fence.\r\n'), 'Before the fence.'],
    [fenced('{"reply":"use ```x``` here"}', 'Intro text.\n'), 'Intro text.'],
    [fenced('{"reply":"use ```x``` here"}', ''), fenced('{"reply":"use ```x``` here"}', '')],
    ['Text with \\n break and `code\\tspan`', 'Text with \n break and `code\tspan`'],
  ])('of %j is %j', (answer, expected) => {
    expect(assistantDisplayText(answer)).toBe(expected);
  });

  it.each([
    ['a\\r\\nb\\nc\\td', 'a\nb\nc\td'],
    ['', ''],
    ['plain', 'plain'],
    [
      'Intro \\n here\n```python\nprint("a\\nb")\n```\nAfter\\tend',
      'Intro \n here\n```python\nprint("a\\nb")\n```\nAfter\tend',
    ],
    ['Path:\n```\n"C:\\new\\table"\n```\n', 'Path:\n```\n"C:\\new\\table"\n```\n'],
    ['Tilde fence:\n~~~py\nx = "\\t"\n~~~\ny\\n', 'Tilde fence:\n~~~py\nx = "\\t"\n~~~\ny\n'],
    [
      'A ```` fence holds ``` lines:\n````\n```\n"\\n"\n````\nz\\n',
      'A ```` fence holds ``` lines:\n````\n```\n"\\n"\n````\nz\n',
    ],
    ['Unclosed while streaming:\n```py\ns = "\\n"', 'Unclosed while streaming:\n```py\ns = "\\n"'],
    ['No real line break at all\\n```py\\nx\\n```', 'No real line break at all\n```py\nx\n```'],
  ])('unescapes %j outside fenced code', (text, expected) => {
    expect(unescapeReplyText(text)).toBe(expected);
  });

  it.each([
    ['', ''],
    ['no fences', 'no fences'],
    ['a ```x``` b', 'a ```x``` b'],
    ['a ```x``` b ```open', 'a ```x``` b '],
    ['step\\n```py', 'step\n'],
  ])('renders reasoning %j as markdown up to %j', (reasoning, expected) => {
    expect(splitReasoningAtOpenFence(reasoning)).toBe(expected);
  });
});

describe('the history form', () => {
  it('keeps a short answer, and cuts a long one without actions', () => {
    expect(compactAssistantHistoryText('short')).toBe('short');
    expect(compactAssistantHistoryText(undefined)).toBe('');
    const long = 'y'.repeat(30000);
    expect(compactAssistantHistoryText(long)).toBe(`${'y'.repeat(24000)}\n\n…_(truncated for context)_`);
  });

  it.each([
    [
      fenced(`{"reply":" Made it. ","action":{"type":"create","fileName":"a.py","content":"${'z'.repeat(30000)}"}}`),
      'Made it.',
    ],
    ['{"reply":"","action":{"type":"edit_active","content":"c"}}', '_(Applied file edits in the workspace.)_'],
    ['{"action":{"type":"edit_active","content":"c"}}', '{"action":{"type":"edit_active","content":"c"}}'],
  ])('drops the file payloads of %#', (answer, head) => {
    expect(compactAssistantHistoryText(answer)).toBe(
      `${head}\n\n_(Prior turn’s JSON file payloads were omitted to save context; the workspace state below is current.)_`,
    );
  });
});

describe('addedLineNumbers', () => {
  it.each<[string, string, number[]]>([
    ['a\nb\n', 'a\nb\n', []],
    ['', 'a\nb\nc', [1, 2, 3]],
    ['a\nb\nc', 'a\nnew\nb\nc', [2]],
    ['a\nb\nc', 'a\nc', []],
    ['a\nb\nc', 'a\nb\nc\n', [3]],
    ['a\nb\nc\nd', 'x\nb\ny\nd\ne', [1, 3, 4, 5]],
  ])('from %j to %j', (before, after, expected) => {
    expect(addedLineNumbers(before, after)).toEqual(expected);
  });

  describe('when the diff runs out of time', () => {
    afterEach(() => vi.restoreAllMocks());

    // A clock that moves on every reading makes a zero bound run out before the first round of the search.
    it.each<[string, string, number[]]>([
      ['a\nb\nc', 'x\nb\ny\nz\n', [1, 2, 3, 4]],
      ['a\nb\n', 'a\r\nb\r\nc', [1, 2, 3]],
      ['a\nb', '', []],
    ])('from %j to %j every line of the new text counts as added', (before, after, expected) => {
      let clock = 1_000;
      vi.spyOn(Date, 'now').mockImplementation(() => (clock += 1));
      expect(addedLineNumbers(before, after, { timeoutMs: 0 })).toEqual(expected);
    });

    it('equal texts still give no lines', () => {
      expect(addedLineNumbers('same\n', 'same\n', { timeoutMs: 0 })).toEqual([]);
    });
  });
});

describe('firstBalancedObject', () => {
  it.each<[string, string | undefined]>([
    ['x {"a":{"b":1}} y {"c":2}', '{"a":{"b":1}}'],
    ['{"a":"}"', undefined],
    ['no braces', undefined],
  ])('of %j is %j', (text, expected) => {
    expect(firstBalancedObject(text)).toBe(expected);
  });
});
