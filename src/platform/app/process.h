#pragma once
// The process around a run: its standard streams, broken pipes and the signals that ask it
// to stop.
namespace convoy::app {

// Standard input, output or error closed by whoever started us are opened on /dev/null, so
// the first file the game opens cannot take one of their numbers and receive what is
// printed. Call first thing, before anything else is opened.
void reopenClosedStandardStreams();

// A reader that went away makes a write fail (EPIPE) instead of killing the process, so the
// checked write reports it in one line.
void ignoreBrokenPipes();

// While one lives, SIGINT, SIGTERM and SIGHUP do not kill the process; they ask the run to
// stop after the frame it is in, as closing the window does. The handlers before are put
// back when it goes.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

// One of those signals came since the StopSignals were set up.
bool stopRequested() noexcept;

}  // namespace convoy::app
