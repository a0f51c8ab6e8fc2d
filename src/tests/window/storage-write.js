// First run: leaves a value in local storage and in IndexedDB.
localStorage.setItem("vorlin.test", "kept");
await new Promise((resolve, reject) => {
  const open = indexedDB.open("vorlin-sheet-test", 1);
  open.onupgradeneeded = () => open.result.createObjectStore("updates");
  open.onsuccess = () => {
    const tx = open.result.transaction("updates", "readwrite");
    tx.objectStore("updates").put("u1", 1);
    tx.oncomplete = () => { open.result.close(); resolve(); };
    tx.onerror = () => reject(tx.error);
  };
  open.onerror = () => reject(open.error);
});
// Give the storage process a moment to write local storage to disk before the exit.
await new Promise((r) => setTimeout(r, 1500));
return true;
