import QtQuick
import Kestrove.Vell

// Pause or resume: a 32-point pill that follows `running`.
VellPill {
    required property SettingsBridge model

    title: model.running ? "Pause" : "Resume"
    symbol: model.running ? "pause.fill" : "play.fill"
    primary: !model.running
    pillHeight: 32
    help: model.running ? "Pause snow, visitors and sound. Your wallpaper and folder icons stay."
                        : "Resume snow, visitors and sound"
    onClicked: {
        model.running = !model.running;
        model.requestRefresh();
    }
}
