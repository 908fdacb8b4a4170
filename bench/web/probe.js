// Loaded into the measured page before its own script (evaluateOnNewDocument):
// times the game's WebAssembly frame by frame from outside the page's code.
// Control is in the wasm from an export's call, an import's return or a
// suspended import's resumption, until the next import call or the export's
// return; those intervals are summed per frame (luminosk.frames when each
// ends: the frame being composed). Unwinding and rewinding (Asyncify) or
// suspending (JS Promise Integration) is counted as the wasm's own work; the
// page's imports (presenting, sound, input) are not.
(() => {
  const probe = { wasm: new Map(), start: new Map(), firstPicture: null };
  window.__luminoskProbe = probe;
  let since = null;  // when control last entered the wasm
  const frameNow = () => (window.luminosk && typeof window.luminosk.frames === 'number' ? window.luminosk.frames : -1);
  const enter = () => {
    since = performance.now();
    const frame = frameNow();
    if (!probe.start.has(frame)) probe.start.set(frame, since);
  };
  const leave = () => {
    if (since === null) return;
    const frame = frameNow();
    probe.wasm.set(frame, (probe.wasm.get(frame) || 0) + (performance.now() - since));
    since = null;
  };
  const isPromise = (v) => v !== null && typeof v === 'object' && typeof v.then === 'function';

  const rawOf = new WeakMap();
  const wrapExport = (fn) => function timedExport(...args) {
    const outer = since;
    if (outer !== null) leave();  // an import calling back in: time it as its own stretch
    enter();
    let result;
    try {
      result = fn.apply(this, args);
    } finally {
      leave();
      if (outer !== null) enter();
    }
    return result;
  };
  const wrapImport = (fn) => function timedImport(...args) {
    leave();
    let result;
    try {
      result = fn.apply(this, args);
    } finally {
      if (!isPromise(result)) enter();
    }
    // A suspending import: the wasm goes on once the promise settles.
    return isPromise(result) ? result.then((v) => { enter(); return v; }) : result;
  };

  const wrapImports = (imports) => {
    if (!imports) return imports;
    const out = {};
    for (const [module, fns] of Object.entries(imports)) {
      out[module] = {};
      for (const [name, value] of Object.entries(fns)) out[module][name] = typeof value === 'function' ? wrapImport(value) : value;
    }
    return out;
  };

  if (WebAssembly.Suspending) {
    const Suspending = WebAssembly.Suspending;
    WebAssembly.Suspending = function (fn) { return new Suspending(wrapImport(fn)); };
  }
  if (WebAssembly.promising) {
    const promising = WebAssembly.promising;
    WebAssembly.promising = (fn) => {
      const p = promising(rawOf.get(fn) || fn);
      return function promisingTimed(...args) {
        enter();
        const result = p.apply(this, args);
        leave();
        return result.then((v) => { leave(); return v; }, (e) => { leave(); throw e; });
      };
    };
  }

  const exportsGetter = Object.getOwnPropertyDescriptor(WebAssembly.Instance.prototype, 'exports').get;
  const wrapped = new WeakMap();
  Object.defineProperty(WebAssembly.Instance.prototype, 'exports', {
    configurable: true,
    get() {
      if (!wrapped.has(this)) {
        const raw = exportsGetter.call(this);
        const out = {};
        for (const [name, value] of Object.entries(raw)) {
          if (typeof value !== 'function') {
            out[name] = value;
            continue;
          }
          out[name] = wrapExport(value);
          rawOf.set(out[name], value);
        }
        wrapped.set(this, Object.freeze(out));
      }
      return wrapped.get(this);
    },
  });

  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function (source, imports) { return instantiate.call(this, source, wrapImports(imports)); };
  const streaming = WebAssembly.instantiateStreaming;
  if (streaming) {
    WebAssembly.instantiateStreaming = function (source, imports) { return streaming.call(this, source, wrapImports(imports)); };
  }
  const Instance = WebAssembly.Instance;
  WebAssembly.Instance = function (module, imports) { return new Instance(module, wrapImports(imports)); };
  WebAssembly.Instance.prototype = Instance.prototype;

  // The first picture: the first frame put on a canvas that is not all black.
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (data, ...rest) {
    if (probe.firstPicture === null) {
      const d = data.data;
      for (let i = 0; i < d.length; i += 4 * 97) {
        if (d[i] | d[i + 1] | d[i + 2]) { probe.firstPicture = performance.now(); break; }
      }
    }
    return put.call(this, data, ...rest);
  };
})();
