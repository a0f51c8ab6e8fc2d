// Kept on purpose: a and b import each other, which the import check must reject.
import { b } from './b.ts';
export const a = (): number => b() + 1;
