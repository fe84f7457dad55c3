#include "platform/qt/browser_profile.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <utility>

#include "text/error.h"

namespace korvane {
namespace {

BrowserProfile::Keeper* keeper = nullptr;
// Still there after the keeper has gone, for pages that outlive it.
std::weak_ptr<BrowserProfile> open;

// The cookie file counts time in microseconds since 1601-01-01 UTC.
constexpr qint64 kUnixEpochInFileMilliseconds = 11644473600000;

QString Column(sqlite3_stmt* row, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  return text == nullptr ? QString() : QString::fromUtf8(text);
}

}  // namespace

QString ProgramDataFolder() {
  // A path: on Windows qgetenv would hand it over in the local code page.
  const QString overridden = qEnvironmentVariable("KORVANE_DATA_DIR");
  if (!overridden.isEmpty()) return overridden;
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Korvane";
}

QList<QNetworkCookie> ReadKeptCookies(const QString& cookieFile) {
  QList<QNetworkCookie> kept;
  if (!QFile::exists(cookieFile)) return kept;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(cookieFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return kept;
  }
  sqlite3_stmt* row = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT host_key, name, value, path, expires_utc, has_expires, "
                         "is_secure, is_httponly FROM cookies",
                         -1, &row, nullptr) == SQLITE_OK) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    while (sqlite3_step(row) == SQLITE_ROW) {
      QNetworkCookie cookie(Column(row, 1).toUtf8(), Column(row, 2).toUtf8());
      cookie.setDomain(Column(row, 0));
      cookie.setPath(Column(row, 3));
      if (sqlite3_column_int(row, 5) != 0) {
        cookie.setExpirationDate(QDateTime::fromMSecsSinceEpoch(
            sqlite3_column_int64(row, 4) / 1000 - kUnixEpochInFileMilliseconds, Qt::UTC));
        if (cookie.expirationDate() <= now) continue;
      }
      cookie.setSecure(sqlite3_column_int(row, 6) != 0);
      cookie.setHttpOnly(sqlite3_column_int(row, 7) != 0);
      kept.append(cookie);
    }
  }
  sqlite3_finalize(row);
  sqlite3_close(db);
  return kept;
}

BrowserProfile::Keeper::Keeper() {
  if (keeper != nullptr) throw PlatformError("browser: a second profile keeper in one process");
  keeper = this;
}

BrowserProfile::Keeper::~Keeper() { keeper = nullptr; }

std::shared_ptr<BrowserProfile> BrowserProfile::Shared() {
  if (std::shared_ptr<BrowserProfile> profile = open.lock()) return profile;
  if (keeper == nullptr) throw PlatformError("browser: no profile keeper in this process");
  const QString folder = ProgramDataFolder() + "/browser";
  // It holds the seller's login: for the seller's eyes only.
  if (!QDir().mkpath(folder) ||
      !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    throw PlatformError("browser: cannot make " + folder.toStdString());
  }
  // Read before the profile opens the file, which it then holds for itself alone.
  auto profile = std::make_shared<BrowserProfile>(folder, ReadKeptCookies(folder + "/Cookies"));
  keeper->profile_ = profile;
  open = profile;
  return profile;
}

BrowserProfile::BrowserProfile(const QString& folder, QList<QNetworkCookie> kept)
    : QWebEngineProfile(QStringLiteral("Korvane")), cookies_(std::move(kept)) {
  // The marketplace's login may rest on session cookies; a desktop browser that restores its
  // session keeps those too. Set before the folder: a cookie store opened on it under the
  // default policy deletes the kept session cookies as it loads them.
  setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  setPersistentStoragePath(folder);
  setCachePath(folder + "/cache");
  QWebEngineCookieStore* store = cookieStore();
  connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& added) {
    cookies_.removeIf([&](const QNetworkCookie& c) { return c.hasSameIdentifier(added); });
    cookies_.append(added);
  });
  connect(
      store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& removed) {
        cookies_.removeIf([&](const QNetworkCookie& c) { return c.hasSameIdentifier(removed); });
      });
}

BrowserProfile::~BrowserProfile() = default;

QList<QNetworkCookie> BrowserProfile::Cookies() const {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QList<QNetworkCookie> live;
  for (const QNetworkCookie& cookie : cookies_) {
    if (cookie.isSessionCookie() || cookie.expirationDate() > now) live.append(cookie);
  }
  return live;
}

}  // namespace korvane
