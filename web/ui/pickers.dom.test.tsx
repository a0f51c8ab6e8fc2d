// @vitest-environment jsdom
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { currencyChoices } from './format.ts';
import { CurrencyPicker, SelectMenu } from './pickers.tsx';

const sizes = [
  { value: 'small', label: 'Small' },
  { value: 'large', label: 'Large' },
] as const;

describe('SelectMenu', () => {
  it('shows the current option, marks it in the menu and reports the chosen one', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<SelectMenu value="small" options={sizes} onChange={onChange} label="Image size" />);
    const button = screen.getByRole('button', { name: 'Image size' });
    expect(button.textContent).toBe('Small');

    await user.click(button);
    const rows = screen.getAllByRole('menuitemradio');
    expect(rows.map((row) => [row.textContent, row.getAttribute('aria-checked')])).toEqual([
      ['Small', 'true'],
      ['Large', 'false'],
    ]);
    await user.click(screen.getByRole('menuitemradio', { name: 'Large' }));
    expect(onChange).toHaveBeenCalledWith('large');
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it.each([
    ['a value that matches no option shows an empty label', undefined, ''],
    ['render draws the face from the value', (value: string) => `Size: ${value}`, 'Size: huge'],
  ])('%s', (_case, renderFace, face) => {
    render(
      <SelectMenu
        value={'huge' as 'small'}
        options={sizes}
        onChange={() => {}}
        label="Image size"
        {...(renderFace && { render: renderFace })}
      />,
    );
    expect(screen.getByRole('button', { name: 'Image size' }).textContent).toBe(face);
  });
});

describe('CurrencyPicker', () => {
  function Picker({ initial, onChange }: { initial: string; onChange(code: string): void }) {
    const [code, setCode] = useState(initial);
    return (
      <CurrencyPicker
        value={code}
        label="Currency"
        onChange={(next) => {
          onChange(next);
          setCode(next);
        }}
      />
    );
  }

  it.each([
    ['a listed code shows its name', 'EUR', 'EUR · Euro'],
    ['a code that is not listed shows alone', 'XBT', 'XBT'],
  ])('%s', (_case, code, face) => {
    render(<Picker initial={code} onChange={() => {}} />);
    expect(screen.getByRole('button', { name: 'Currency' }).textContent).toBe(face);
  });

  it('lists every currency; typing part of a name finds it first, and Enter chooses and closes', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Picker initial="USD" onChange={onChange} />);
    await user.click(screen.getByRole('button', { name: 'Currency' }));
    const field = screen.getByPlaceholderText('Search currencies');
    expect(document.activeElement).toBe(field);
    expect(screen.getAllByRole('option')).toHaveLength(currencyChoices.length);

    await user.type(field, 'yen');
    expect(screen.getAllByRole('option')[0]!.textContent).toBe('JPYJapanese yen');
    await user.keyboard('{Enter}');
    expect(onChange).toHaveBeenCalledWith('JPY');
    expect(screen.queryByPlaceholderText('Search currencies')).toBeNull();
    expect(screen.getByRole('button', { name: 'Currency' }).textContent).toBe('JPY · Japanese yen');
  });

  it('finds by code, says when nothing matches, and closes on Escape without a choice', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Picker initial="USD" onChange={onChange} />);
    await user.click(screen.getByRole('button', { name: 'Currency' }));
    const field = screen.getByPlaceholderText('Search currencies');

    await user.type(field, 'gbp');
    expect(screen.getAllByRole('option')[0]!.textContent).toBe('GBPBritish pound');
    await user.clear(field);
    await user.type(field, 'qqq');
    expect(screen.queryAllByRole('option')).toHaveLength(0);
    expect(screen.getByText('No currency found.')).toBeTruthy();

    await user.keyboard('{Escape}');
    expect(screen.queryByPlaceholderText('Search currencies')).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });

  it('a pointer click on a row chooses it', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Picker initial="USD" onChange={onChange} />);
    await user.click(screen.getByRole('button', { name: 'Currency' }));
    await user.click(screen.getByRole('option', { name: /^CHF/ }));
    expect(onChange).toHaveBeenCalledWith('CHF');
  });
});
