#pragma once
// zevor-probe verbs register themselves at start-up.
#include <QStringList>
#include <QTextStream>

namespace probe {

// Returns the process exit code. `args` excludes the verb itself.
using VerbFn = int (*)(const QStringList& args);

struct VerbInfo {
    const char* name;
    const char* usage;
    VerbFn run;
};

bool registerVerb(VerbInfo info);

QTextStream& out();
QTextStream& err();

}  // namespace probe

#define ZEVOR_PROBE_VERB(name, usage, fn) \
    static const bool zevor_probe_registered_##fn = ::probe::registerVerb({name, usage, fn})
