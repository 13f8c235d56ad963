#pragma once

// Permissions do not bind the superuser, and the CI runs the tests as root. While an
// OrdinaryUser lives, the whole process (every thread: the C library changes them all) reaches
// files as the ordinary user "nobody", so that a folder without permissions is truly unreadable
// to the code under test; root comes back when it goes. For an ordinary user it changes nothing.

#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

class OrdinaryUser {
public:
    OrdinaryUser() : wasRoot_(::geteuid() == 0) {
        if (!wasRoot_) {
            active_ = true;
            return;
        }
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            return;
        gid_ = ::getegid();
        groups_.resize(std::size_t(::getgroups(0, nullptr)));
        groups_.resize(std::size_t(::getgroups(int(groups_.size()), groups_.data())));
        const gid_t group = nobody->pw_gid;
        // The groups first: once the user is not root, they can no longer change. The real and
        // saved user stay root, which lets the destructor take root back.
        active_ =
            ::setgroups(1, &group) == 0 && ::setegid(group) == 0 && ::seteuid(nobody->pw_uid) == 0;
    }
    ~OrdinaryUser() {
        if (!wasRoot_)
            return;
        if (::seteuid(0) != 0 || ::setegid(gid_) != 0 ||
            ::setgroups(groups_.size(), groups_.data()) != 0)
            std::abort(); // the other tests must not run on as another user
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

    // False when root could not become an ordinary user.
    bool active() const { return active_; }

private:
    bool wasRoot_;
    bool active_ = false;
    gid_t gid_ = 0;
    std::vector<gid_t> groups_;
};

// Gives a scratch tree to the ordinary user, so that code running as an OrdinaryUser may read and
// write in it as its owner (as a user does in a folder of their own) while the folders locked
// with chmod stay locked. Without root, the tree is the user's already. False when a chown
// failed.
inline bool handToOrdinaryUser(const std::string& path) {
    if (::geteuid() != 0)
        return true;
    static uid_t uid;
    static gid_t gid;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return false;
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    return ::nftw(
               path.c_str(),
               [](const char* name, const struct stat*, int, FTW*) {
                   return ::lchown(name, uid, gid);
               },
               16, FTW_PHYS) == 0;
}
