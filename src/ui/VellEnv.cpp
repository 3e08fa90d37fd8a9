#include "ui/VellEnv.h"

#include <QQmlEngine>

namespace kestrove {
namespace {
bool reduce = false;
VellEnv* instance = nullptr;
} // namespace

VellEnv::VellEnv(QObject* parent) : QObject(parent) {}

VellEnv::~VellEnv() {
    if (instance == this) instance = nullptr;
}

VellEnv* VellEnv::create(QQmlEngine*, QJSEngine*) {
    // One object for every engine of the process; the engines must not own it.
    if (!instance) instance = new VellEnv();
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

bool VellEnv::reduceMotion() const {
    return reduce;
}

void VellEnv::setReduceMotion(bool on) {
    if (on == reduce) return;
    reduce = on;
    if (instance) emit instance->reduceMotionChanged();
}

} // namespace kestrove
