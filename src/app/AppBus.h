#pragma once
// The program on the session bus: the well-known name that makes it the one instance for this user,
// and the object through which another start (or a script of the user's) reaches the running one.
#include <QDBusConnection>
#include <functional>
#include <memory>
#include <string>

namespace kestrove {

class AppBus {
public:
    enum class Claim { claimed, taken, noBus };

    // `bundleID` names the bus name, the interface and (dots as slashes) the object path.
    explicit AppBus(std::string bundleID, QDBusConnection bus = QDBusConnection::sessionBus());
    ~AppBus();
    AppBus(const AppBus&) = delete;
    AppBus& operator=(const AppBus&) = delete;

    // Requests the name without queueing: exactly one process holds it.
    Claim claim();
    // Asks the holder of the name to show its settings; false when it could not be reached.
    bool askToShow(int timeoutMs = 3000);

    // Exports the object: "show" always, "film" (one string) only when `film` is given. Calls come only
    // from processes of this user, which the bus daemon is asked without blocking; a film call whose argument
    // is not one string, or whose text is over 256 bytes or not UTF-8, is refused. `film` runs a command and
    // answers whether it ran; `save` writes what the commands changed and answers whether that worked. The
    // calls that arrive together share one save, and each caller hears back only after it (with an error
    // when its command did not run or the save failed).
    void serve(std::function<void()> show, std::function<bool(const std::string&)> film,
               std::function<bool()> save = nullptr);

    // Takes the object off the bus (the name stays ours until the process ends).
    void stopServing();

    static std::string objectPath(const std::string& bundleID);
    // A bus name of two or more dot-separated elements of [A-Za-z0-9_-], not starting with a digit.
    static bool validName(const std::string& bundleID);

private:
    class Endpoint;
    std::string id_;
    QDBusConnection bus_;
    std::unique_ptr<Endpoint> endpoint_;
};

} // namespace kestrove
