// The program: parse the command line (in a web page, its query string), register every
// library's component types and hooks, then play (or check the data). Every failure ends as
// one line and a status.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/app/browser.h"
#include "platform/app/hooks.h"
#include "platform/app/options.h"
#include "platform/app/process.h"
#include "platform/app/runner.h"
#include "platform/core/log.h"
#include "program/register_program.h"

namespace {

#ifdef __EMSCRIPTEN__
bool g_pagePlays = false;  // the browser's main loop has the run now
#endif

int play(int argc, char** argv) {
    try {
#ifdef __EMSCRIPTEN__
        const bool inPage = convoy::app::browser::inPage();
        if (!inPage) convoy::app::browser::reachHostFiles();
        const convoy::app::ParseResult parsed = inPage ? convoy::app::parseQuery(convoy::app::browser::pageQuery())
                                                       : convoy::app::parseArguments(argc, argv);
#else
        const convoy::app::ParseResult parsed = convoy::app::parseArguments(argc, argv);
#endif
        if (!parsed.options) {
            convoy::app::printError(parsed.error);
            return 2;
        }
        if (!parsed.ignored.empty()) convoy::log::warning(convoy::app::ignoredParametersLine(parsed.ignored));
        const convoy::app::Options& options = *parsed.options;
        if (options.help) {
            std::fputs(convoy::app::helpText().c_str(), stdout);
            std::string error;
            if (!convoy::app::flushStandardOutput(error)) {
                convoy::app::printError(error);
                return 2;
            }
            return 0;
        }
        game::registerGame();
        if (options.checkScenes) return convoy::app::checkScenes(options);
#ifdef __EMSCRIPTEN__
        // Returns at once; the page plays on.
        if (inPage) {
            g_pagePlays = true;
            return convoy::app::browser::runProgram(options);
        }
#endif
        return convoy::app::runProgram(options);
    } catch (const std::exception& e) {
        convoy::app::printError(e.what());
    } catch (...) {
        convoy::app::printError("stopped by an unknown error");
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: no file of ours may take a closed standard stream's number.
    convoy::app::reopenClosedStandardStreams();
    convoy::app::ignoreBrokenPipes();
    const int status = play(argc, argv);
#ifdef __EMSCRIPTEN__
    // A page that stopped before its run says so as a run's end does.
    if (convoy::app::browser::inPage() && !g_pagePlays) convoy::app::browser::stoppedBeforeRun(status);
#endif
    return status;
}
