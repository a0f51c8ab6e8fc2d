// What an address that matches no route shows, inside the gate.
export function NotFound() {
  return (
    <div className="flex h-full items-center justify-center bg-background text-sm text-muted-foreground">
      There’s nothing at this address.
    </div>
  );
}
