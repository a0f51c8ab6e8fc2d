// Joins class names for the kit's components: clsx's conditional forms, then tailwind-merge,
// so a class the caller passes replaces the component's own class for the same property
// ("h-8" given to a 36 px button makes it 32 px, instead of two heights fighting).
import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

export type { ClassValue };

export function cn(...classes: ClassValue[]): string {
  return twMerge(clsx(classes));
}
