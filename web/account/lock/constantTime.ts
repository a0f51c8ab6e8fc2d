// Comparing hashes without an early exit, so the time taken says nothing about where two
// texts first differ.

/** Whether two texts are equal, looking at every code unit whatever the others hold. */
export function constantTimeEqual(a: string, b: string): boolean {
  if (a.length !== b.length) return false;
  let difference = 0;
  for (let i = 0; i < a.length; i++) difference |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return difference === 0;
}
