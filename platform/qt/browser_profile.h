#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QWebEngineProfile>
#include <memory>

namespace korvane {

// The program's data folder: $KORVANE_DATA_DIR when set, else Korvane's folder among the
// user's data folders (~/.local/share/Korvane; %LOCALAPPDATA%\Korvane on Windows).
QString ProgramDataFolder();

// The profile of both windows' browsers, on disk in ProgramDataFolder()/browser: its cookies
// (session cookies too), storage and cache stay, so a seller who logged in is still logged in
// after a restart. It also keeps the list of its cookies, HttpOnly ones included, for the login
// capture: the store announces the cookies it takes, but not those it read from disk, so the
// list starts with those kept from the last run.
class BrowserProfile : public QWebEngineProfile {
 public:
  // Keeps the process's profile. Make one right after the application object, before any
  // window: the profile is made by the first browser that starts (so a window at rest runs no
  // browser engine), lives while the keeper does, and longer only while a page still holds it,
  // since a page must go before its profile.
  class Keeper {
   public:
    Keeper();
    ~Keeper();
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

   private:
    friend class BrowserProfile;
    std::shared_ptr<BrowserProfile> profile_;
  };

  // The process's profile, made at the first call. Throws PlatformError when no Keeper lives:
  // one folder may back only one profile in a process, so it is never made twice.
  static std::shared_ptr<BrowserProfile> Shared();

  BrowserProfile(const QString& folder, QList<QNetworkCookie> kept);
  ~BrowserProfile() override;

  // Every cookie the profile holds that has not expired.
  QList<QNetworkCookie> Cookies() const;

 private:
  QList<QNetworkCookie> cookies_;
};

// The cookies kept in a browser profile's cookie file from its last run; none when the file
// is missing or cannot be read.
QList<QNetworkCookie> ReadKeptCookies(const QString& cookieFile);

}  // namespace korvane
