#pragma once
// The self-updater: fetches the new version's installer from the download
// service, checks its signature, unpacks it, starts the update script that
// comes with it and ends the application; the script, which belongs to the
// new version, then replaces the application.
//
// The installer is a gzip-compressed tar archive with a detached Ed25519
// signature (InstallerArchive.h). It holds at its root the new application
// folder "Fret Tutor.app", with the update script at
// "Fret Tutor.app/Contents/Resources/updatersb.sh", and the member
// "installer-version" naming the version it installs; one whose version is
// not newer than the running application's build number is refused.
// Everything lands in the updater folder,
// "$XDG_CACHE_HOME/Velmora/VLOne/Stonebright/Fret Tutor/Downloads/": the
// archive "installer.tar.gz", its signature "installer.tar.gz.sig", the
// unpacked archive in a folder "mount-XXXXXX" and the copied script
// "updatersb.sh". The public key is the PEM file named by the setting
// "UpdatePublicKey" (WFLessonSite.h); without one nothing is downloaded and
// nothing installs.
//
// Threads: UpdaterThread runs on a detached thread of its own and calls the
// rest; these block. The progress and the end of the application reach the
// main thread through the indicator (UpdaterIndicator.h). Nothing here
// prints the account's password hash.

#include "UpdaterIndicator.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The names the updater uses inside its folder and inside the installer.
inline constexpr char kInstallerFileName[] = "installer.tar.gz";
inline constexpr char kSignatureFileName[] = "installer.tar.gz.sig";
inline constexpr char kUpdateScriptName[] = "updatersb.sh";
inline constexpr char kNewApplicationFolder[] = "Fret Tutor.app";
inline constexpr char kUpdateScriptInside[] = "Contents/Resources/updatersb.sh";
inline constexpr char kMountFolderPrefix[] = "mount-";

// The updater folder as above, ending in '/'. Not created here.
std::string updaterFolderPath();
// Creates the updater folder and its parents when nothing is there
// (start-up does this; the updater does it again before it writes).
void makeUpdaterFolder();
// The folder of the running program, ending in '/' ("" when unknown).
std::string runningApplicationFolder();

// The transfer library's progress function: with a total download size
// above 0 the value is now / total (as a float), otherwise 0; it goes to the
// indicator given as data. Answers 0 (go on).
int installerProgressCallback(void* data, double downloadTotal, double downloadNow, double uploadTotal,
                              double uploadNow);
using InstallerProgressFunction = int (*)(void* data, double downloadTotal, double downloadNow, double uploadTotal,
                                          double uploadNow);

// The transfer library's write function: writes itemCount items of itemSize
// bytes to the open file; answers the number of items written.
size_t writeToFile(const void* data, size_t itemSize, size_t itemCount, FILE* file);

// Fetches the address (GET, redirects followed, statuses of 400 and above
// failing) into filePath. The body goes to a temporary file beside it,
// renamed into place only when the whole body arrived; on any failure no
// file is left at filePath or beside it. progress (with progressData) may be
// null.
bool downloadInstaller(const std::string& address, const std::string& filePath, InstallerProgressFunction progress,
                       void* progressData);

// Checks the signature (imagePath followed by ".sig") of the installer at
// imagePath against the configured public key, then that the version it
// names is newer than the running application's. False with the reason in
// *error.
bool verifyInstaller(const std::string& imagePath, std::string* error = nullptr);

// Unpacks the installer at imagePath, once it is checked as above, into a
// new folder beside it and answers that folder (no trailing '/'); "" when
// the check or the extraction fails (the folder is then removed again).
std::string mountDiskImage(const std::string& imagePath);
// Removes an unpacked installer's folder.
void unmountDiskImage(const std::string& mountPoint);

// Starts "/bin/sh" with the arguments, detached (a session of its own, not a
// child of this process, never waited for); standard input from /dev/null,
// no other descriptor passed on. False with the reason in *error when it
// could not be started.
bool startDetachedShell(const std::vector<std::string>& arguments, std::string* error = nullptr);

// Installs the downloaded installer: checks its signature and version (on
// failure prints one line and ends the application, nothing unpacked or
// run); unpacks,
// removes and unpacks again; replaces the copied script with the new
// version's; starts it with the running application's folder and the new
// application's folder; ends the application through the indicator.
void installUpdate(const std::string& imagePath, const std::shared_ptr<UpdaterIndicator>& indicator);

// The updater thread's body: downloads the signature and the installer of
// the version (the account name and password hash in the query, the
// progress to the indicator), and installs when both arrived. A failed
// download leaves the application running. Tells the indicator when it ends.
void UpdaterThread(int version, std::shared_ptr<UpdaterIndicator> indicator);
