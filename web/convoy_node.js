// Ahead of convoy.js. Under node the build's files are read from next to convoy.js, whatever
// the working folder (emscripten's loader looks for convoy.data in the working folder, and
// would fetch convoy.wasm as a URL where node has fetch), and a program that never started
// (its files could not be read) does not exit with 0. In a page this does nothing. Only
// Module is declared here: this shares the loader's scope.
if (typeof window === "undefined" && typeof process === "object" && process.versions && process.versions.node) {
  var Module = typeof Module !== "undefined" ? Module : {};
  (function () {
    var join = require("path").join;
    if (!Module.locateFile) Module.locateFile = function (file) { return join(__dirname, file); };
    try {
      Module.wasmBinary = require("fs").readFileSync(join(__dirname, "convoy.wasm"));
    } catch (e) {
      console.error("convoy: cannot read " + join(__dirname, "convoy.wasm") + ": " + e.message);
    }
    process.on("exit", function (code) {
      if (code !== 0 || Module.calledRun) return;
      console.error("convoy: the program did not start: its files could not be read");
      process.exitCode = 2;
    });
  })();
}
