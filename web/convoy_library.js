// The page's device pixel ratio as SDL asks for it when it sizes the canvas's drawing buffer:
// the game's capped ratio (convoy_pixel_ratio) for the canvas's CSS size. Linked into
// convoy.js with --js-library, in place of emscripten's own.
mergeInto(LibraryManager.library, {
  emscripten_get_device_pixel_ratio: function () {
    var device = (typeof devicePixelRatio == 'number' && devicePixelRatio) || 1.0;
    if (typeof document == 'undefined' || !Module['canvas'] || !Module['_convoy_pixel_ratio']) return device;
    var box = Module['canvas'].getBoundingClientRect();
    return Module['_convoy_pixel_ratio'](device, box.width, box.height);
  },
});
