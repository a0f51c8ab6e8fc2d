// The system's file chooser for one picture.

/**
 * Opens the file chooser for one file of any image type; resolves with the chosen file, or
 * null when the chooser is cancelled.
 */
export function pickImageFile(): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = 'image/*';
    input.hidden = true;
    const settle = (file: File | null) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener('change', () => settle(input.files?.[0] ?? null), { once: true });
    input.addEventListener('cancel', () => settle(null), { once: true });
    // In the document while the chooser is open: some web views open none for a detached input.
    document.body.append(input);
    input.click();
  });
}
