// The interface's side of printing and of saving a sheet as a file.

/** The local-storage key of a print window's job: the window's label is the job's id. */
export function printJobKey(label: string): string {
  return `vorlin.print.${label}`;
}
