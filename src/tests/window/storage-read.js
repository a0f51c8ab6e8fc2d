// Second run with the same data folder: what the first left is still there.
const stored = localStorage.getItem("vorlin.test");
const update = await new Promise((resolve) => {
  const open = indexedDB.open("vorlin-sheet-test", 1);
  open.onupgradeneeded = () => open.result.createObjectStore("updates");
  open.onsuccess = () => {
    const req = open.result.transaction("updates").objectStore("updates").get(1);
    req.onsuccess = () => resolve(req.result ?? null);
    req.onerror = () => resolve(null);
  };
  open.onerror = () => resolve(null);
});
return { stored, update };
