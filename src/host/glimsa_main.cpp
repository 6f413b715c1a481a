// glimsa: the show, on the emulated PC.
#include <cstdio>

#include "host/front_end.hpp"
#include "host/last_resort.hpp"
#include "host/options.hpp"
#include "host/process_setup.hpp"
#include "host/session.hpp"
#include "program/startup/run_sequence.hpp"

// Exceptions thrown during set-up, before the inner try, land in the outer handler and end with
// status 1; an OptionError from the front end or session is caught inside and gives 2.
int main(int argc, char** argv) try {
    host::ensureStandardStreams();
    host::installStopSignals();
    CLI::App app{"Glimsa: the music-and-graphics show on an emulated PC with an Ultrasound card",
                 "glimsa"};
    app.set_version_flag("--version", "glimsa " GLIMSA_VERSION);
    host::MachineOptions options;
    host::addMachineOptions(app, options);
    host::addShowOptions(app, options);
    host::FrontEndOptions frontEndOptions;
    host::addFrontEndOptions(app, frontEndOptions);
    // Zero or more is a final exit status; a negative value means carry on, as with prepare()
    // below.
    if (const int status = host::parseCommandLine(app, argc, argv); status >= 0) {
        return status;
    }
    try {
        // The front end first: a missing ffmpeg ends the command before any file is made.
        host::FrontEnd frontEnd(frontEndOptions, options.headless);
        if (const int status = frontEnd.prepare(); status >= 0) {
            return status;
        }
        // Built after the front end, the session is destroyed before it, so the front end's
        // destructor cannot count on the attached machine.
        host::Session session(options, frontEnd.outputs());
        try {
            frontEnd.attach(session.machine(), session.tap());
        } catch (const host::OutputRefused&) {
            session.abandonCaptures();
            return 2;  // said
        }
        // The run completes first and its status is passed to finish(), while the session still
        // exists; if the run throws, finish() is skipped.
        return frontEnd.finish(session.run(startup::glimsaMain));
    } catch (const host::OptionError& e) {
        std::fprintf(stderr, "glimsa: %s\n", e.what());
        return 2;
    }
} catch (...) {
    return host::reportEscapedFailure("glimsa");
}
