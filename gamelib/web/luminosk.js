// LUMINOSK's page: runs the game (luminosk.wasm, the game on the web backend
// of its library, gamelib/web) and gives it what a desktop window would: the
// canvas, paced frames, keys and mouse, sound, the save file and the guard
// against a second copy. One module, no dependencies; static files only.
//
// The game's screen loops block in PresentFrame and HandleMessages. Here
// those calls suspend the game (binaryen's Asyncify) until the page is ready
// for its next frame, and the browser goes on meanwhile.
//
// window.luminosk holds what the page's tests look at (frames, messages,
// status, sounds, soundCalls, music, canvas, message) and the two controls
// they use (hold, step).

const kWidth = 640;
const kHeight = 480;
const kFramePeriod = 1000 / 60;  // never more than 60 presents a second, as on the desktop
const kFrameSlack = 1.5;         // ms a display frame may come early and still count
const kStallReset = 100;         // ms behind after which the frame clock starts afresh
const kStorageKeyPrefix = 'luminosk/';
const kLockName = 'luminosk';
const kRefusedMessage = 'LUMINOSK is already running in another tab';

// KeyboardEvent.code to the game's PC set-1 scan codes, as the desktop's
// table (gamelib/window/scan_codes.cpp): by physical position, row by row,
// then the keypad and the extended keys (0x80 and up).
const kScanCodes = new Map([
  ['Escape', 0x01],
  ['Digit1', 0x02], ['Digit2', 0x03], ['Digit3', 0x04], ['Digit4', 0x05], ['Digit5', 0x06],
  ['Digit6', 0x07], ['Digit7', 0x08], ['Digit8', 0x09], ['Digit9', 0x0A], ['Digit0', 0x0B],
  ['Minus', 0x0C], ['Equal', 0x0D], ['Backspace', 0x0E],
  ['Tab', 0x0F],
  ['KeyQ', 0x10], ['KeyW', 0x11], ['KeyE', 0x12], ['KeyR', 0x13], ['KeyT', 0x14], ['KeyY', 0x15],
  ['KeyU', 0x16], ['KeyI', 0x17], ['KeyO', 0x18], ['KeyP', 0x19], ['BracketLeft', 0x1A], ['BracketRight', 0x1B],
  ['Enter', 0x1C],
  ['ControlLeft', 0x1D],
  ['KeyA', 0x1E], ['KeyS', 0x1F], ['KeyD', 0x20], ['KeyF', 0x21], ['KeyG', 0x22], ['KeyH', 0x23],
  ['KeyJ', 0x24], ['KeyK', 0x25], ['KeyL', 0x26], ['Semicolon', 0x27], ['Quote', 0x28], ['Backquote', 0x29],
  ['ShiftLeft', 0x2A], ['Backslash', 0x2B],
  ['KeyZ', 0x2C], ['KeyX', 0x2D], ['KeyC', 0x2E], ['KeyV', 0x2F], ['KeyB', 0x30], ['KeyN', 0x31],
  ['KeyM', 0x32], ['Comma', 0x33], ['Period', 0x34], ['Slash', 0x35], ['ShiftRight', 0x36],
  ['NumpadMultiply', 0x37],
  ['AltLeft', 0x38], ['Space', 0x39], ['CapsLock', 0x3A],
  ['F1', 0x3B], ['F2', 0x3C], ['F3', 0x3D], ['F4', 0x3E], ['F5', 0x3F], ['F6', 0x40],
  ['F7', 0x41], ['F8', 0x42], ['F9', 0x43], ['F10', 0x44],
  ['NumLock', 0x45], ['ScrollLock', 0x46],
  ['Numpad7', 0x47], ['Numpad8', 0x48], ['Numpad9', 0x49], ['NumpadSubtract', 0x4A],
  ['Numpad4', 0x4B], ['Numpad5', 0x4C], ['Numpad6', 0x4D], ['NumpadAdd', 0x4E],
  ['Numpad1', 0x4F], ['Numpad2', 0x50], ['Numpad3', 0x51], ['Numpad0', 0x52], ['NumpadDecimal', 0x53],
  ['IntlBackslash', 0x56],  // the extra key left of Z on 102-key boards
  ['F11', 0x57], ['F12', 0x58],
  // The keypad's Enter and slash are keys of their own, not the main block's.
  ['NumpadEnter', 0x9C], ['ControlRight', 0x9D],
  ['NumpadDivide', 0xB5], ['PrintScreen', 0xB7],
  ['AltRight', 0xB8], ['Pause', 0xC5],
  ['Home', 0xC7], ['ArrowUp', 0xC8], ['PageUp', 0xC9],
  ['ArrowLeft', 0xCB], ['ArrowRight', 0xCD],
  ['End', 0xCF], ['ArrowDown', 0xD0], ['PageDown', 0xD1],
  ['Insert', 0xD2], ['Delete', 0xD3],
  ['MetaLeft', 0xDB], ['MetaRight', 0xDC], ['ContextMenu', 0xDD],
]);
// Left to the browser even while the game has the keyboard: reload, full
// screen and the developer tools, which the game never reads.
const kBrowserKeys = new Set(['F5', 'F11', 'F12']);

const canvas = document.getElementById('game');
const context = canvas.getContext('2d', { alpha: false });
const messageElement = document.getElementById('message');

// What the page's tests read and drive.
const hooks = {
  frames: 0,      // PresentFrame calls
  messages: 0,    // HandleMessages calls
  status: null,   // WinMain's value once it has returned
  sounds: [],     // {name, frame} per effect really started
  soundCalls: [], // {name, frame} per PlaySound of a loaded sound
  music: null,    // {name, frame, loop} once the tune has started
  canvas,
  message: null,  // what the page says when the game has ended or could not start
  hold(on) {
    control.held = Boolean(on);
    wake();
    return on ? arrival() : Promise.resolve();
  },
  step(count) {
    control.budget += Math.max(0, Math.floor(count));
    wake();
    return arrival();
  },
};
window.luminosk = hooks;

// --- Waiting ------------------------------------------------------------------

const control = {
  running: false,
  ended: false,      // the game has returned, or never started
  held: false,
  budget: 0,         // message handlings let through while held
  waitingHeld: false, // the game waits, held, at a message handling
  focused: true,     // as the desktop's window: active from the start until focus goes
};
let wakers = [];
let arrivals = [];

function wake() {
  const waiting = wakers;
  wakers = [];
  for (const resolve of waiting) resolve();
}

function nextWake() {
  return new Promise((resolve) => wakers.push(resolve));
}

// Resolves once the game waits, held, at a message handling (or has ended).
function arrival() {
  if (control.ended || (control.waitingHeld && control.budget === 0)) return Promise.resolve();
  return new Promise((resolve) => arrivals.push(resolve));
}

function settleArrivals() {
  const waiting = arrivals;
  arrivals = [];
  for (const resolve of waiting) resolve();
}

function pageActive() {
  return control.focused && document.visibilityState !== 'hidden';
}

document.addEventListener('visibilitychange', wake);
window.addEventListener('focus', () => {
  control.focused = true;
  wake();
});
window.addEventListener('blur', () => {
  control.focused = false;
  // Keys and buttons let go elsewhere send nothing here.
  keysHeld.fill(0);
  buttonsHeld = 0;
  wake();
});

// The frame clock: a frame's turn comes at a display frame no earlier than
// its deadline, one period after the last; a display faster than 60 Hz
// skips frames. A frame already due when the game presents it (a slow
// display, a busy machine) goes at once, without waiting for a display
// frame, so the game keeps its 60 frames a second as the desktop's clock
// does; after a stall the clock starts afresh instead of catching up.
let frameDeadline = null;

function frameTurn() {
  const now = performance.now();
  if (frameDeadline !== null && now >= frameDeadline && now - frameDeadline <= kStallReset) {
    frameDeadline += kFramePeriod;
    // Still through the event loop, so input that came in is seen.
    return new Promise((resolve) => setTimeout(resolve, 0, 0));
  }
  return new Promise((resolve) => {
    const onFrame = (time) => {
      if (frameDeadline === null || time - frameDeadline > kStallReset) frameDeadline = time;
      if (time < frameDeadline - kFrameSlack) {
        requestAnimationFrame(onFrame);
        return;
      }
      frameDeadline += kFramePeriod;
      resolve(0);
    };
    requestAnimationFrame(onFrame);
  });
}

// --- Input --------------------------------------------------------------------

const keysHeld = new Uint8Array(256);
const keysPressed = new Uint8Array(256);  // went down since the last message handling
let buttonsHeld = 0;
let buttonsPressed = 0;
let pointerX = 0;
let pointerY = 0;
let pressX = 0;  // where the first button went down since the last message handling
let pressY = 0;

function trackPointer(event) {
  const box = canvas.getBoundingClientRect();
  const scale = box.width / kWidth;
  pointerX = Math.floor((event.clientX - box.left) / scale);
  pointerY = Math.floor((event.clientY - box.top) / scale);
}

function trackButtons(event) {
  // The browser's button bits are the game's: left 1, right 2, middle 4.
  const held = event.buttons & 7;
  const down = held & ~buttonsHeld;
  if (down !== 0) {
    if (buttonsPressed === 0) {
      pressX = pointerX;
      pressY = pointerY;
    }
    buttonsPressed |= down;
  }
  buttonsHeld = held;
}

window.addEventListener('pointermove', (event) => {
  trackPointer(event);
  trackButtons(event);
});
window.addEventListener('pointerdown', (event) => {
  trackPointer(event);
  trackButtons(event);
  firstGesture();
  // Held, the pointer stays ours outside the canvas and the window.
  if (control.running) {
    try {
      canvas.setPointerCapture(event.pointerId);
    } catch {
      // a pointer the browser no longer tracks
    }
  }
});
window.addEventListener('pointerup', (event) => {
  trackPointer(event);
  trackButtons(event);
});
window.addEventListener('pointercancel', () => {
  buttonsHeld = 0;
});
window.addEventListener('contextmenu', (event) => {
  if (control.running) event.preventDefault();
});

function onKey(event, down) {
  const code = kScanCodes.get(event.code);
  if (code === undefined) return;
  if (down) {
    firstGesture();
    if (!event.repeat) {
      keysHeld[code] = 1;
      keysPressed[code] = 1;
    }
  } else {
    keysHeld[code] = 0;
  }
  // While the game runs its keys are its own: no scrolling, no find as you type.
  const withModifier = event.ctrlKey || event.metaKey || event.altKey;
  if (control.running && !withModifier && !kBrowserKeys.has(event.code)) event.preventDefault();
}
window.addEventListener('keydown', (event) => onKey(event, true));
window.addEventListener('keyup', (event) => onKey(event, false));

// The frame's input, as HandleMessages takes it (gamelib/web/page.h,
// FrameInput): a click already let go is read where it went down.
function writeFrameInput(address) {
  const clicked = buttonsPressed & ~buttonsHeld;
  const view = new DataView(memory().buffer);
  view.setInt32(address, clicked !== 0 ? pressX : pointerX, true);
  view.setInt32(address + 4, clicked !== 0 ? pressY : pointerY, true);
  view.setInt32(address + 8, buttonsHeld | buttonsPressed, true);
  const keys = new Uint8Array(memory().buffer, address + 12, 256);
  for (let i = 0; i < 256; ++i) keys[i] = keysHeld[i] | keysPressed[i];
  keysPressed.fill(0);
  buttonsPressed = 0;
}

// --- The canvas's size ----------------------------------------------------------

let ratioQuery = null;

// Whole device pixels per game pixel, as many as fit, and never smaller than
// the game's own 640 x 480 CSS pixels.
function fitCanvas() {
  const ratio = window.devicePixelRatio || 1;
  const fits = Math.floor(Math.min((window.innerWidth * ratio) / kWidth, (window.innerHeight * ratio) / kHeight));
  const deviceScale = Math.max(Math.ceil(ratio - 1e-6), fits);  // device pixels per game pixel
  const width = (kWidth * deviceScale) / ratio;
  const height = (kHeight * deviceScale) / ratio;
  // Placed on whole device pixels too, so no row or column is smeared.
  const left = Math.max(0, Math.floor((window.innerWidth * ratio - kWidth * deviceScale) / 2)) / ratio;
  const top = Math.max(0, Math.floor((window.innerHeight * ratio - kHeight * deviceScale) / 2)) / ratio;
  canvas.style.width = `${width}px`;
  canvas.style.height = `${height}px`;
  canvas.style.left = `${left}px`;
  canvas.style.top = `${top}px`;
  // A new ratio (the window moved to another screen, the page zoomed) fits it again.
  if (ratioQuery !== null) ratioQuery.removeEventListener('change', fitCanvas);
  ratioQuery = matchMedia(`(resolution: ${ratio}dppx)`);
  ratioQuery.addEventListener('change', fitCanvas);
}
window.addEventListener('resize', fitCanvas);
fitCanvas();

// --- Sound ------------------------------------------------------------------------

// Browsers play sound only after a gesture: until the first click or key,
// effects are dropped and the tune waits. The sounds are decoded by an
// offline context, which needs no audio device, and the context that plays
// them is made, both once the first picture is up: fetching and decoding
// them, and opening the device, can take a while. Without WebAudio, or when it fails, the game plays on
// silently.
const audio = {
  context: undefined,  // made on first use; null when there is none
  decoder: undefined,
  allowed: false,
  effects: [],  // by handle: {name, buffer, voices, most}
  music: null,  // {name, loop, buffer, source}
};

function audioContext() {
  if (audio.context === undefined) {
    try {
      audio.context = typeof AudioContext === 'function' ? new AudioContext() : null;
    } catch {
      audio.context = null;
    }
  }
  return audio.context;
}

function audioDecoder() {
  if (audio.decoder === undefined) {
    try {
      audio.decoder = typeof OfflineAudioContext === 'function' ? new OfflineAudioContext(2, 1, 44100) : null;
    } catch {
      audio.decoder = null;
    }
  }
  return audio.decoder;
}

// Resolved once the first picture is on the canvas: the sounds are fetched
// and decoded after it, so that the page shows the game as soon as it can.
let firstFrameShown;
const firstFrame = new Promise((resolve) => {
  firstFrameShown = resolve;
});

function decodeFile(file) {
  const url = file.split('/').map(encodeURIComponent).join('/');
  return firstFrame
    .then(() => {
      const decoder = audioDecoder();
      return decoder === null ? Promise.reject(new Error('no audio')) : fetch(url);
    })
    .then((response) => (response.ok ? response.arrayBuffer() : Promise.reject(new Error(response.status))))
    .then((bytes) => audioDecoder().decodeAudioData(bytes))
    .catch(() => null);
}

function startMusic() {
  const music = audio.music;
  if (!audio.allowed || music === null || music.buffer === null || music.source !== null) return;
  const context = audioContext();
  if (context === null) return;
  try {
    const source = context.createBufferSource();
    source.buffer = music.buffer;
    source.loop = music.loop;
    source.connect(context.destination);
    source.start();
    music.source = source;
    hooks.music = { name: music.name, frame: hooks.frames, loop: music.loop };
  } catch {
    // no sound, and the game plays on
  }
}

function firstGesture() {
  if (audio.allowed || !control.running) return;
  audio.allowed = true;
  const context = audioContext();
  if (context !== null) context.resume().catch(() => {});
  startMusic();
}

function loadSound(name, file, buffers) {
  const effect = { name, buffer: null, voices: [], most: buffers };
  audio.effects.push(effect);
  decodeFile(file).then((buffer) => {
    effect.buffer = buffer;
  });
  return audio.effects.length - 1;
}

function playSound(handle) {
  const effect = audio.effects[handle];
  if (effect === undefined) return -1;
  hooks.soundCalls.push({ name: effect.name, frame: hooks.frames });
  if (!audio.allowed || effect.buffer === null) return 0;
  const context = audioContext();
  if (context === null) return 0;
  try {
    // Each sound has its own voices; with all of them busy the oldest starts over.
    if (effect.voices.length >= effect.most) {
      const oldest = effect.voices.shift();
      oldest.onended = null;
      oldest.stop();
    }
    const source = context.createBufferSource();
    source.buffer = effect.buffer;
    source.connect(context.destination);
    source.onended = () => {
      const at = effect.voices.indexOf(source);
      if (at >= 0) effect.voices.splice(at, 1);
    };
    source.start();
    effect.voices.push(source);
    hooks.sounds.push({ name: effect.name, frame: hooks.frames });
  } catch {
    // no sound, and the game plays on
  }
  return 0;
}

function playMusic(name, file, loop) {
  if (audio.music !== null && audio.music.source !== null) {
    try {
      audio.music.source.stop();
    } catch {
      // already stopped
    }
  }
  const music = { name, loop, buffer: null, source: null };
  audio.music = music;
  decodeFile(file).then((buffer) => {
    music.buffer = buffer;
    if (audio.music === music) startMusic();
  });
  return 0;
}

function stopAudio() {
  for (const effect of audio.effects) {
    for (const voice of effect.voices) {
      try {
        voice.stop();
      } catch {
        // already stopped
      }
    }
  }
  if (audio.music !== null && audio.music.source !== null) {
    try {
      audio.music.source.stop();
    } catch {
      // already stopped
    }
  }
  audio.effects = [];
  audio.music = null;
  if (audio.context) audio.context.close().catch(() => {});
  audio.context = null;
  audio.decoder = null;
}

// --- The save folder ----------------------------------------------------------------

// WASI's file calls, served from a small folder in memory that is kept in
// the page's localStorage: a file is written there whole, as lowercase hex,
// by the call that completes it (fsync, close, rename). A storage that
// refuses the write makes that call fail, so the game sees a folder it
// cannot write.
const errno = {
  success: 0, acces: 2, badf: 8, exist: 20, inval: 28, io: 29, isdir: 31, noent: 44,
  nospc: 51, nosys: 52, notdir: 54, notempty: 55, spipe: 70, notcapable: 76,
};
const kFileTypeCharacterDevice = 2;
const kFileTypeDirectory = 3;
const kFileTypeRegular = 4;
const kOpenCreate = 1;
const kOpenDirectory = 2;
const kOpenExclusive = 4;
const kOpenTruncate = 8;
const kFdAppend = 1;
const kFolderFd = 3;
const kAllRights = 0x3FFFFFFFn;

function hexOf(bytes) {
  let text = '';
  for (const byte of bytes) text += byte.toString(16).padStart(2, '0');
  return text;
}

function bytesOf(hex) {
  if (typeof hex !== 'string' || hex.length % 2 !== 0 || /[^0-9a-f]/i.test(hex)) return new Uint8Array(0);
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; ++i) bytes[i] = parseInt(hex.substr(i * 2, 2), 16);
  return bytes;
}

function storageFailure(error) {
  return error && error.name === 'QuotaExceededError' ? errno.nospc
    : error && error.name === 'SecurityError' ? errno.acces : errno.io;
}

class SaveFolder {
  constructor() {
    this.files = new Map();  // name -> {bytes, size, changed}
    this.fds = new Map();    // fd -> {file} or {folder: true}
    this.nextFd = kFolderFd + 1;
    try {
      for (let i = 0; i < localStorage.length; ++i) {
        const key = localStorage.key(i);
        if (key === null || !key.startsWith(kStorageKeyPrefix)) continue;
        const name = key.slice(kStorageKeyPrefix.length);
        if (name === '' || name.includes('/')) continue;
        const bytes = bytesOf(localStorage.getItem(key));
        this.files.set(name, { bytes, size: bytes.length, changed: false });
      }
    } catch {
      // No storage for this page: an empty folder, whose writes will fail.
    }
  }

  // The file's name in the folder, or '' for the folder itself; an errno for
  // a path that leads anywhere else.
  static entry(path) {
    const parts = path.split('/').filter((part) => part !== '' && part !== '.');
    if (parts.includes('..')) return errno.notcapable;
    if (parts.length > 1) return errno.noent;
    return parts.length === 0 ? '' : parts[0];
  }

  nameOf(file) {
    for (const [name, entry] of this.files) if (entry === file) return name;
    return null;
  }

  // Writes the file to storage whole; 0 or an errno.
  keep(file) {
    if (!file.changed) return errno.success;
    const name = this.nameOf(file);
    if (name === null) return errno.success;  // removed while open
    try {
      localStorage.setItem(kStorageKeyPrefix + name, hexOf(file.bytes.subarray(0, file.size)));
    } catch (error) {
      return storageFailure(error);
    }
    file.changed = false;
    return errno.success;
  }

  open(path, oflags, fdflags) {
    const name = SaveFolder.entry(path);
    if (typeof name === 'number') return { error: name };
    if (name === '') {
      if (oflags & kOpenExclusive) return { error: errno.exist };
      return { fd: this.add({ folder: true }) };
    }
    let file = this.files.get(name);
    if (file !== undefined && (oflags & kOpenCreate) && (oflags & kOpenExclusive)) return { error: errno.exist };
    if (file !== undefined && (oflags & kOpenDirectory)) return { error: errno.notdir };
    if (file === undefined) {
      if (!(oflags & kOpenCreate)) return { error: errno.noent };
      file = { bytes: new Uint8Array(16), size: 0, changed: true };
      this.files.set(name, file);
    } else if (oflags & kOpenTruncate) {
      file.size = 0;
      file.changed = true;
    }
    return { fd: this.add({ file, position: 0, append: (fdflags & kFdAppend) !== 0 }) };
  }

  add(entry) {
    const fd = this.nextFd++;
    this.fds.set(fd, entry);
    return fd;
  }

  write(entry, chunk) {
    const file = entry.file;
    const at = entry.append ? file.size : entry.position;
    const end = at + chunk.length;
    if (end > file.bytes.length) {
      const grown = new Uint8Array(Math.max(end, file.bytes.length * 2));
      grown.set(file.bytes.subarray(0, file.size));
      file.bytes = grown;
    }
    if (at > file.size) file.bytes.fill(0, file.size, at);
    file.bytes.set(chunk, at);
    file.size = Math.max(file.size, end);
    file.changed = true;
    entry.position = end;
  }

  rename(from, to) {
    const fromName = SaveFolder.entry(from);
    const toName = SaveFolder.entry(to);
    if (typeof fromName === 'number') return fromName;
    if (typeof toName === 'number') return toName;
    if (fromName === '' || toName === '') return errno.isdir;
    const file = this.files.get(fromName);
    if (file === undefined) return errno.noent;
    if (fromName === toName) return errno.success;
    // The new name is in storage before the folder changes: a refusal leaves
    // both files as they were.
    try {
      localStorage.setItem(kStorageKeyPrefix + toName, hexOf(file.bytes.subarray(0, file.size)));
    } catch (error) {
      return storageFailure(error);
    }
    file.changed = false;
    this.files.delete(fromName);
    this.files.set(toName, file);
    this.forget(fromName);
    return errno.success;
  }

  unlink(path) {
    const name = SaveFolder.entry(path);
    if (typeof name === 'number') return name;
    if (name === '') return errno.isdir;
    if (!this.files.has(name)) return errno.noent;
    this.files.delete(name);
    this.forget(name);
    return errno.success;
  }

  forget(name) {
    try {
      localStorage.removeItem(kStorageKeyPrefix + name);
    } catch {
      // what stays behind is read back as a file of the folder, as on a disk
    }
  }
}

// --- WASI -------------------------------------------------------------------------

class ExitStatus {
  constructor(code) {
    this.code = code;
  }
}

let instance = null;
const memory = () => instance.exports.memory;
const outputLines = { 1: [], 2: [] };
const partialLine = { 1: '', 2: '' };
const decoder = new TextDecoder();

function readString(address, length) {
  return decoder.decode(new Uint8Array(memory().buffer, address, length));
}

// The chunks an iovec array points at.
function chunksOf(iovs, count) {
  const view = new DataView(memory().buffer);
  const chunks = [];
  for (let i = 0; i < count; ++i) {
    const base = view.getUint32(iovs + i * 8, true);
    const length = view.getUint32(iovs + i * 8 + 4, true);
    chunks.push(new Uint8Array(memory().buffer, base, length));
  }
  return chunks;
}

function writeFileStat(address, type, size) {
  const view = new DataView(memory().buffer);
  for (let i = 0; i < 64; i += 8) view.setBigUint64(address + i, 0n, true);
  view.setUint8(address + 16, type);
  view.setBigUint64(address + 24, 1n, true);
  view.setBigUint64(address + 32, BigInt(size), true);
}

function wasiImports(folder) {
  const entryOf = (fd) => folder.fds.get(fd);
  return {
    args_get: () => errno.success,
    args_sizes_get: (count, size) => {
      const view = new DataView(memory().buffer);
      view.setUint32(count, 0, true);
      view.setUint32(size, 0, true);
      return errno.success;
    },
    environ_get: () => errno.success,
    environ_sizes_get: (count, size) => {
      const view = new DataView(memory().buffer);
      view.setUint32(count, 0, true);
      view.setUint32(size, 0, true);
      return errno.success;
    },
    clock_time_get: (id, precision, out) => {
      const ms = id === 0 ? Date.now() : performance.now();
      new DataView(memory().buffer).setBigUint64(out, BigInt(Math.round(ms * 1e6)), true);
      return errno.success;
    },
    clock_res_get: (id, out) => {
      new DataView(memory().buffer).setBigUint64(out, 1000n, true);
      return errno.success;
    },
    random_get: (address, length) => {
      for (let done = 0; done < length; done += 65536) {
        crypto.getRandomValues(new Uint8Array(memory().buffer, address + done, Math.min(65536, length - done)));
      }
      return errno.success;
    },
    proc_exit: (code) => {
      throw new ExitStatus(code | 0);
    },
    sched_yield: () => errno.success,
    fd_prestat_get: (fd, out) => {
      if (fd !== kFolderFd) return errno.badf;
      const view = new DataView(memory().buffer);
      view.setUint8(out, 0);
      view.setUint32(out + 4, 1, true);
      return errno.success;
    },
    fd_prestat_dir_name: (fd, address, length) => {
      if (fd !== kFolderFd) return errno.badf;
      if (length >= 1) new Uint8Array(memory().buffer)[address] = 0x2E;  // "."
      return errno.success;
    },
    fd_fdstat_get: (fd, out) => {
      const view = new DataView(memory().buffer);
      let type;
      let flags = 0;
      if (fd <= 2) type = kFileTypeCharacterDevice;
      else if (fd === kFolderFd) type = kFileTypeDirectory;
      else {
        const entry = entryOf(fd);
        if (entry === undefined) return errno.badf;
        type = entry.folder ? kFileTypeDirectory : kFileTypeRegular;
        flags = entry.append ? kFdAppend : 0;
      }
      view.setUint8(out, type);
      view.setUint16(out + 2, flags, true);
      view.setBigUint64(out + 8, kAllRights, true);
      view.setBigUint64(out + 16, kAllRights, true);
      return errno.success;
    },
    fd_fdstat_set_flags: () => errno.success,
    fd_filestat_get: (fd, out) => {
      if (fd <= 2) writeFileStat(out, kFileTypeCharacterDevice, 0);
      else if (fd === kFolderFd) writeFileStat(out, kFileTypeDirectory, 0);
      else {
        const entry = entryOf(fd);
        if (entry === undefined) return errno.badf;
        if (entry.folder) writeFileStat(out, kFileTypeDirectory, 0);
        else writeFileStat(out, kFileTypeRegular, entry.file.size);
      }
      return errno.success;
    },
    fd_write: (fd, iovs, count, out) => {
      let written = 0;
      const chunks = chunksOf(iovs, count);
      if (fd === 1 || fd === 2) {
        for (const chunk of chunks) {
          partialLine[fd] += decoder.decode(chunk, { stream: true });
          written += chunk.length;
        }
        const lines = partialLine[fd].split('\n');
        partialLine[fd] = lines.pop();
        for (const line of lines) {
          outputLines[fd].push(line);
          (fd === 2 ? console.error : console.log)(line);
        }
      } else {
        const entry = entryOf(fd);
        if (entry === undefined) return errno.badf;
        if (entry.folder) return errno.isdir;
        for (const chunk of chunks) {
          folder.write(entry, chunk);
          written += chunk.length;
        }
      }
      new DataView(memory().buffer).setUint32(out, written, true);
      return errno.success;
    },
    fd_read: (fd, iovs, count, out) => {
      const entry = entryOf(fd);
      let read = 0;
      if (fd > 2) {
        if (entry === undefined) return errno.badf;
        if (entry.folder) return errno.isdir;
        for (const chunk of chunksOf(iovs, count)) {
          const take = Math.max(0, Math.min(chunk.length, entry.file.size - entry.position));
          chunk.set(entry.file.bytes.subarray(entry.position, entry.position + take));
          entry.position += take;
          read += take;
          if (take < chunk.length) break;
        }
      }
      new DataView(memory().buffer).setUint32(out, read, true);
      return errno.success;
    },
    fd_seek: (fd, offset, whence, out) => {
      const entry = entryOf(fd);
      if (fd <= 2) return errno.spipe;
      if (entry === undefined) return errno.badf;
      if (entry.folder) return errno.isdir;
      const base = whence === 0 ? 0 : whence === 1 ? entry.position : whence === 2 ? entry.file.size : null;
      if (base === null) return errno.inval;
      const position = base + Number(offset);
      if (position < 0) return errno.inval;
      entry.position = position;
      new DataView(memory().buffer).setBigUint64(out, BigInt(position), true);
      return errno.success;
    },
    fd_sync: (fd) => {
      const entry = entryOf(fd);
      if (fd <= kFolderFd) return errno.success;
      if (entry === undefined) return errno.badf;
      return entry.folder ? errno.success : folder.keep(entry.file);
    },
    fd_datasync: (fd) => {
      const entry = entryOf(fd);
      if (fd <= kFolderFd) return errno.success;
      if (entry === undefined) return errno.badf;
      return entry.folder ? errno.success : folder.keep(entry.file);
    },
    fd_close: (fd) => {
      const entry = entryOf(fd);
      if (entry === undefined) return fd <= kFolderFd ? errno.success : errno.badf;
      folder.fds.delete(fd);
      // As a network disk may: a close is the last chance to report a write that failed.
      return entry.folder ? errno.success : folder.keep(entry.file);
    },
    path_open: (fd, dirflags, path, pathLength, oflags, rightsBase, rightsInheriting, fdflags, out) => {
      if (fd !== kFolderFd) return errno.badf;
      const opened = folder.open(readString(path, pathLength), oflags, fdflags);
      if (opened.error !== undefined) return opened.error;
      new DataView(memory().buffer).setUint32(out, opened.fd, true);
      return errno.success;
    },
    path_filestat_get: (fd, flags, path, pathLength, out) => {
      if (fd !== kFolderFd) return errno.badf;
      const name = SaveFolder.entry(readString(path, pathLength));
      if (typeof name === 'number') return name;
      if (name === '') {
        writeFileStat(out, kFileTypeDirectory, 0);
        return errno.success;
      }
      const file = folder.files.get(name);
      if (file === undefined) return errno.noent;
      writeFileStat(out, kFileTypeRegular, file.size);
      return errno.success;
    },
    path_readlink: (fd, path, pathLength) => {
      if (fd !== kFolderFd) return errno.badf;
      const name = SaveFolder.entry(readString(path, pathLength));
      if (typeof name === 'number') return name;
      return name === '' || folder.files.has(name) ? errno.inval : errno.noent;  // the folder holds no links
    },
    path_rename: (fd, from, fromLength, toFd, to, toLength) => {
      if (fd !== kFolderFd || toFd !== kFolderFd) return errno.badf;
      return folder.rename(readString(from, fromLength), readString(to, toLength));
    },
    path_unlink_file: (fd, path, pathLength) => {
      if (fd !== kFolderFd) return errno.badf;
      return folder.unlink(readString(path, pathLength));
    },
  };
}

// --- Asyncify ---------------------------------------------------------------------

// A suspending import returns a value or a Promise of one. On a Promise the
// game's stack is unwound into the Asyncify buffer, and rewound to the same
// call once the Promise settles, which then returns its value.
const kUnwinding = 1;
const kRewinding = 2;
let pending = null;
let resumeValue = 0;

function suspending(body) {
  return (...args) => {
    const exports = instance.exports;
    if (exports.asyncify_get_state() === kRewinding) {
      exports.asyncify_stop_rewind();
      return resumeValue;
    }
    const result = body(...args);
    if (!(result instanceof Promise)) return result;
    pending = result;
    const data = exports.luminosk_asyncify_data();
    const view = new DataView(memory().buffer);
    view.setUint32(data, data + 8, true);
    view.setUint32(data + 4, data + exports.luminosk_asyncify_size(), true);
    exports.asyncify_start_unwind(data);
    return 0;
  };
}

async function runGame() {
  const exports = instance.exports;
  let result = exports.luminosk_run();
  while (exports.asyncify_get_state() === kUnwinding) {
    exports.asyncify_stop_unwind();
    resumeValue = await pending;
    pending = null;
    exports.asyncify_start_rewind(exports.luminosk_asyncify_data());
    result = exports.luminosk_run();
  }
  return result | 0;
}

// --- The game's calls ---------------------------------------------------------------

let frameImage = null;

// The first frames of a screen may be black as it fades in; the sounds wait
// for the first one that is not (or a while, for a game kept black).
const kSoundsLatest = 2000;  // ms after the first frame
let pictureShown = false;

function showsPicture(pixels) {
  for (let i = 0; i < pixels.length; i += 4 * 61) {
    if (pixels[i] | pixels[i + 1] | pixels[i + 2]) return true;
  }
  return false;
}

function afterFirstPicture() {
  if (pictureShown) return;
  pictureShown = true;
  setTimeout(() => {
    firstFrameShown();
    // Made now, as opening the device can take a while, but held still
    // until the first gesture: a running context renders silence on a
    // thread of its own, a still screen's largest cost.
    const context = audioContext();
    if (context !== null && !audio.allowed) context.suspend().catch(() => {});
  }, 0);
}

function present(address, changed) {
  hooks.frames += 1;
  if (hooks.frames === 1) setTimeout(afterFirstPicture, kSoundsLatest);
  if (changed) {
    const buffer = memory().buffer;
    if (frameImage === null || frameImage.data.buffer !== buffer || frameImage.data.byteOffset !== address) {
      frameImage = new ImageData(new Uint8ClampedArray(buffer, address, kWidth * kHeight * 4), kWidth, kHeight);
    }
    context.putImageData(frameImage, 0, 0);
    if (!pictureShown && showsPicture(frameImage.data)) afterFirstPicture();
  }
  return frameTurn();
}

function runnable() {
  return pageActive() && (!control.held || control.budget > 0);
}

async function waitUntilRunnable() {
  while (!runnable()) {
    control.waitingHeld = control.held && control.budget === 0;
    if (control.waitingHeld) settleArrivals();
    await nextWake();
  }
  control.waitingHeld = false;
  // Time stood still too: no frames to catch up.
  frameDeadline = null;
}

function handleMessages(address) {
  hooks.messages += 1;
  if (!runnable()) {
    return waitUntilRunnable().then(() => {
      if (control.held) control.budget -= 1;
      writeFrameInput(address);
      return 0;
    });
  }
  if (control.held) control.budget -= 1;
  writeFrameInput(address);
  return 0;
}

// --- The page -----------------------------------------------------------------------

let lock = { held: true, release: () => {} };

// One copy per browser: the first tab holds the lock while it runs; a later
// one is refused until the holder's tab is closed (the browser lets go of
// the lock then).
function takeLock() {
  if (!navigator.locks) return Promise.resolve(lock);  // nowhere to meet: as the desktop without a runtime folder
  return new Promise((resolve) => {
    navigator.locks
      .request(kLockName, { ifAvailable: true }, (granted) => {
        if (granted === null) {
          resolve({ held: false, release: () => {} });
          return undefined;
        }
        return new Promise((release) => resolve({ held: true, release }));
      })
      .catch(() => resolve(lock));
  });
}

// The page's word once the game has ended or could not start; `status`, a
// line of its own below it, when it says more.
function say(text, status = '') {
  hooks.message = text;
  messageElement.textContent = status === '' ? text : `${text}\n${status}`;
  messageElement.hidden = false;
  canvas.hidden = true;
}

function sayEnded(status) {
  if (!lock.held) {
    say(kRefusedMessage);
    return;
  }
  const ended = status === 0 ? 'LUMINOSK has ended.' : `LUMINOSK has ended (status ${status}).`;
  // What the desktop would have printed to its terminal comes first.
  const lines = [...outputLines[2]];
  if (partialLine[2] !== '') lines.push(partialLine[2]);
  if (status === 0 || lines.length === 0) say(ended);
  else say(lines.join('\n'), ended);
}

// The program, compiled from its bytes once they are all here: on a busy
// machine Chromium's compiling as the bytes arrive (compileStreaming) took
// many times as long for this small program.
function compileProgram() {
  return fetch('luminosk.wasm')
    .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(`luminosk.wasm: ${r.status}`))))
    .then((bytes) => WebAssembly.compile(bytes));
}

async function main() {
  const program = compileProgram();
  // The game reads the pictures only once it starts: the program is
  // compiled and made ready while they are still coming.
  // The file is gzip's (tools/cook), undone here as it arrives; a browser
  // that cannot gives the game no pictures, which it reports.
  const cooked = fetch('cooked.bin')
    .then((r) => (r.ok && typeof DecompressionStream === 'function'
      ? new Response(r.body.pipeThrough(new DecompressionStream('gzip'))).arrayBuffer()
      : new ArrayBuffer(0)))
    .catch(() => new ArrayBuffer(0));
  // Taken beside the compiling; `lock` is set at once, so that a failure
  // to start lets go of it.
  const lockTaken = takeLock().then((taken) => {
    lock = taken;
  });
  // Storage can be slow to open the first time: only once all is asked for.
  const folder = new SaveFolder();
  const module = await program;
  let cookedBytes = new Uint8Array(0);
  const page = {
    start: () => (lock.held ? 0 : -1),
    end: () => stopAudio(),
    present: suspending(present),
    messages: suspending(handleMessages),
    cooked_size: () => cookedBytes.length,
    cooked_read: (address) => new Uint8Array(memory().buffer, address, cookedBytes.length).set(cookedBytes),
    load_sound: (name, nameLength, file, fileLength, buffers) =>
      loadSound(readString(name, nameLength), readString(file, fileLength), buffers),
    play_sound: (handle) => playSound(handle),
    play_music: (name, nameLength, file, fileLength, loop) =>
      playMusic(readString(name, nameLength), readString(file, fileLength), loop !== 0),
  };
  const wasi = wasiImports(folder);
  // Anything else the C library asks of WASI, it does without.
  for (const entry of WebAssembly.Module.imports(module)) {
    if (entry.module === 'wasi_snapshot_preview1' && !(entry.name in wasi)) wasi[entry.name] = () => errno.nosys;
  }
  instance = await WebAssembly.instantiate(module, { luminosk: page, wasi_snapshot_preview1: wasi });
  instance.exports._initialize();
  const [, cookedBuffer] = await Promise.all([lockTaken, cooked]);
  cookedBytes = new Uint8Array(cookedBuffer);
  control.running = true;
  canvas.focus({ preventScroll: true });
  let status;
  try {
    status = await runGame();
  } catch (error) {
    if (!(error instanceof ExitStatus)) throw error;
    status = error.code;
  } finally {
    control.running = false;
    control.ended = true;
    lock.release();
    settleArrivals();
  }
  hooks.status = status;
  sayEnded(status);
}

main().catch((error) => {
  control.running = false;
  control.ended = true;
  lock.release();
  settleArrivals();
  console.error(error);
  say(`LUMINOSK could not start: ${error && error.message ? error.message : error}`);
});
