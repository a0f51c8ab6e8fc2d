// Onboarding's profile step in the real web view, signed in against the local server: the
// app's own page (its text as the scheme serves it, its real modules) runs in a frame whose
// shell handle answers the keychain's token with ARGS.token and passes every other call to
// this window's shell; the frame's file chooser answers a drawn picture. "Upload photo" then
// encodes it with libwebp in this web view and uploads it, and the avatar shows the picture
// the local server serves. Reports what the page showed, the uploaded picture's pixels and
// how the scheme serves the encoder's compiled modules. (After platform-prelude.js: `P` is
// this window's Platform, there once its interface has started; `openAppFrame` is app-frame.js's.)

// In the frame, before its modules run: a file chooser that picks a 400 × 200 picture with
// red 100 px bands at both sides and green between.
function framePrelude() {
  window.__chooser = 0;
  const click = HTMLInputElement.prototype.click;
  HTMLInputElement.prototype.click = function () {
    if (this.type !== "file") return click.call(this);
    window.__chooser += 1;
    const input = this;
    const canvas = document.createElement("canvas");
    canvas.width = 400;
    canvas.height = 200;
    const c = canvas.getContext("2d");
    c.fillStyle = "#ff0000";
    c.fillRect(0, 0, 400, 200);
    c.fillStyle = "#00ff00";
    c.fillRect(100, 0, 200, 200);
    canvas.toBlob((blob) => {
      const chosen = new DataTransfer();
      chosen.items.add(new File([blob], "bands.png", { type: "image/png" }));
      try {
        input.files = chosen.files;
      } catch {
        Object.defineProperty(input, "files", { value: chosen.files });
      }
      input.dispatchEvent(new Event("change"));
    }, "image/png");
  };
}

const frame = await openAppFrame({ token: ARGS.token, prelude: framePrelude });

const doc = () => frame.contentDocument;
const text = () => (doc() && doc().body ? doc().body.innerText : "");
const profileShown = await until(() => text().includes("Set up your profile"), 30000);
const result = { profileShown, drawn: text().slice(0, 300) };
if (!profileShown) return result;

const uploadButton = () => [...doc().querySelectorAll("button")].find((b) => b.textContent.includes("Upload photo"));
const upload = await until(uploadButton, 30000);
upload.click();
const image = await until(() => {
  const img = doc().querySelector('[data-slot="avatar"] img');
  return img && img.complete && img.naturalWidth > 0 ? img : null;
}, 30000);
result.chooser = frame.contentWindow.__chooser;
result.toasts = [...doc().querySelectorAll("[data-sonner-toast]")].map((t) => t.innerText);
if (!image) return result;
result.avatar = { src: image.src, natural: [image.naturalWidth, image.naturalHeight] };

// The uploaded file, read back through this window's Platform (the shell's HTTP service
// reaches the local server as localhost) and decoded here.
const served = await P.send(image.src.replace("//127.0.0.1:", "//localhost:"), { method: "GET", headers: {} });
const bytes = new Uint8Array(await served.arrayBuffer());
const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/webp" }));
const canvas = document.createElement("canvas");
canvas.width = bitmap.width;
canvas.height = bitmap.height;
const context = canvas.getContext("2d");
context.drawImage(bitmap, 0, 0);
const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
const kinds = { red: 0, green: 0, other: 0 };
for (let k = 0; k < pixels.length; k += 4) {
  const [r, g, b] = [pixels[k], pixels[k + 1], pixels[k + 2]];
  if (r > 200 && g < 60 && b < 60) kinds.red++;
  else if (g > 200 && r < 60 && b < 60) kinds.green++;
  else kinds.other++;
}
const ascii = (from, to) => String.fromCharCode(...bytes.slice(from, to));
result.uploaded = {
  status: served.status,
  type: served.headers.get("content-type"),
  size: bytes.length,
  head: `${ascii(0, 4)}…${ascii(8, 12)}`,
  width: bitmap.width,
  height: bitmap.height,
  kinds,
};

// The encoder's files as the scheme serves them: the encode module that the main module
// names, the two loaders it names, and the compiled module (plain or vector build) of each.
const names = (source, pattern) => [...new Set([...source.matchAll(pattern)].map((m) => `/assets/${m[1]}`))];
const textOf = async (path) => (await fetch(path)).text();
const main = new URL(document.querySelector('script[type="module"]').src).pathname;
const [encodeModule] = names(await textOf(main), /(encode-[\w-]+\.js)/g);
result.encodeModule = encodeModule || null;
result.encoderFiles = [];
if (encodeModule) {
  for (const loader of names(await textOf(encodeModule), /(webp_enc(?:_simd)?-[\w-]+\.js)/g)) {
    for (const wasm of names(await textOf(loader), /(webp_enc(?:_simd)?-[\w-]+\.wasm)/g)) {
      const r = await fetch(wasm);
      const head = [...new Uint8Array(await r.arrayBuffer()).slice(0, 4)];
      result.encoderFiles.push({ loader, path: wasm, status: r.status, type: r.headers.get("content-type"), head });
    }
  }
}
return result;
