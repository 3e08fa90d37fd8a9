/*
 * Supplies the groundwork for Decor's jobs: building and classifying errors, choosing the icon
 * store, caching the mount table, and keeping digests in the settings. Errors from POSIX and GIO
 * share one type whose domain says how to read the code, and isMissing and permissionDenied hide
 * that difference from callers. Digests are raw bytes in memory, base64 in the records and hex in
 * file names. The store and the mount table are fetched on first use, so the services must be in
 * place by then.
 */
#include "decor/Decor.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "decor/DecorFolder.h"

namespace kestrove {

Decor::Decor(Services services) : services_(std::move(services)) {
    // The seed fixes the whole sequence of draws, so equal seeds give equal results from
    // randomHex.
    random_.state = services_.seed;
}

Decor::~Decor() = default;

// Errors.

Decor::Error Decor::Error::posix(int code) {
    Error e;
    e.domain = Domain::posix;
    e.code = code;
    e.message = std::strerror(code);
    return e;
}

Decor::Error Decor::Error::gio(int code, std::string message) {
    Error e;
    e.domain = Domain::gio;
    e.code = code;
    e.message = std::move(message);
    return e;
}

Decor::Error Decor::Error::problem(std::string message) {
    Error e;
    e.domain = Domain::problem;
    e.message = std::move(message);
    return e;
}

std::string Decor::Error::description() const {
    // An error without a text still reads as something: code 5 gives "error 5".
    return message.empty() ? "error " + std::to_string(code) : message;
}

// GIO's codes, as GIOErrorEnum numbers them.
namespace {
constexpr int gioNotFound = 1;
constexpr int gioPermissionDenied = 14;
} // namespace

bool Decor::isMissing(const Error& error) {
    // ENOTDIR counts too: when a parent in the path is a plain file, nothing can exist below it.
    if (error.domain == Error::Domain::posix) return error.code == ENOENT || error.code == ENOTDIR;
    if (error.domain == Error::Domain::gio) return error.code == gioNotFound;
    return false;
}

bool Decor::permissionDenied(const Error& error) {
    if (error.domain == Error::Domain::posix && (error.code == EPERM || error.code == EACCES)) return true;
    if (error.domain == Error::Domain::gio && error.code == gioPermissionDenied) return true;
    // Follows the chain of underlying errors, so a refusal wrapped in a more general error is
    // still recognised; isMissing looks at the outermost error alone.
    return error.underlying ? permissionDenied(*error.underlying) : false;
}

Decor::InspectError::InspectError(Kind k, std::string message, bool r, std::optional<Error> e)
    : std::runtime_error(message), kind(k), retry(r), error(std::move(e)) {}

Decor::InspectError Decor::InspectError::unsupported(std::string message, bool retry) {
    return InspectError(Kind::unsupported, std::move(message), retry, std::nullopt);
}

Decor::InspectError Decor::InspectError::io(Error error) {
    // Taken in a statement of its own, because the error is moved from in the next one and the
    // order in which arguments are evaluated is not fixed.
    std::string text = error.description();
    return InspectError(Kind::io, std::move(text), false, std::move(error));
}

Decor::InspectError Decor::InspectError::foreign() {
    return InspectError(Kind::foreignIcon, foreignDecoration, false, std::nullopt);
}

// Helpers.

IconStore* Decor::store() const {
    if (!storeChosen_) {
        // Set before choosing and kept even when no store is found, so chooseStore runs at most
        // once. A store given with the services is used as it is.
        storeChosen_ = true;
        if (!services_.store && services_.chooseStore) {
            StoreChoice choice = services_.chooseStore();
            services_.store = std::move(choice.store);
            noStoreReason_ = std::move(choice.reason);
        }
    }
    return services_.store.get();
}

std::string Decor::storeName() const {
    return store() ? store()->name() : std::string();
}

std::int64_t Decor::now() const {
    return services_.now ? services_.now() : static_cast<std::int64_t>(std::time(nullptr));
}

std::string Decor::randomHex(int digits) {
    std::string out;
    // Each draw adds eight digits and the surplus is cut: 12 digits take two draws, 16 digits, of
    // which the first 12 stay. The draw is below 1, so the product fits 32 bits.
    while (static_cast<int>(out.size()) < digits) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<std::uint32_t>(random_.next() * 4294967296.0));
        out += hex;
    }
    out.resize(static_cast<std::size_t>(digits));
    return out;
}

std::string pictureNameOf(std::string_view art) {
    return hexOf(art) + ".png";
}

bool isPictureName(std::string_view name) {
    // 68 is 64 hex digits, as a 32-byte digest gives, plus the four characters of ".png". Capitals
    // are refused because hexOf writes lower case. The length is tested first, which keeps substr
    // and begin() + 64 in range.
    return name.size() == 68 && name.substr(64) == ".png" &&
           std::all_of(name.begin(), name.begin() + 64,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

const std::vector<MountEntry>& Decor::mounts() {
    // Read again when older than a second: a job sees one table, a later job a fresh one.
    const auto at = std::chrono::steady_clock::now();
    if (!mounts_ || at - mountsRead_ > std::chrono::seconds(1)) {
        // The reference returned earlier leads to this same cache, so a caller must not keep
        // entries across a later call that may read the table again.
        mounts_ = services_.files->mounts();
        mountsRead_ = at;
    }
    return *mounts_;
}

std::optional<std::string> Decor::record(const std::string& key) const {
    if (!services_.records) return std::nullopt;
    std::optional<std::string> text = services_.records->string(key);
    if (!text) return std::nullopt;
    // Strict decoding: a record with a foreign character counts as absent instead of yielding a
    // shortened digest.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded.toStdString();
}

void Decor::writeRecord(const std::string& key, const std::string& digest) {
    // The manifest's entry is the first witness; a record the settings file has no room for is logged there.
    if (!services_.records) return;
    // Base64 lets raw bytes, zeros included, be stored as text; a 32-byte digest takes 44
    // characters. Flushed only if the value was accepted.
    if (services_.records->set(key, QByteArray::fromStdString(digest).toBase64().toStdString()))
        services_.records->flush();
}

void Decor::removeRecord(const std::string& key) {
    if (!services_.records || !services_.records->contains(key)) return;
    services_.records->remove(key);
    services_.records->flush();
}

std::string sha256(std::string_view bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toStdString();
}

std::string hexOf(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned matters: bytes from 0x80 up would be negative as signed chars and index before the
    // table. 0xAB gives "ab".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

} // namespace kestrove
