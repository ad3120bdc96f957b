// Names the program gives to the FTP commands: the server to connect to, remote paths (resolved
// against the remote folder the connection is in, and written into the client library's URLs), and
// the local files transfers read and write. A download only ever writes inside the folder it is
// given.
#pragma once

#include <string>
#include <string_view>

namespace net {

struct ServerAddress {
    std::string host; // a name or an IPv4 address, or an IPv6 address without its brackets
    int port = 21;
};

// "host", "host:port" or "[v6 address]:port", optionally written as "ftp://host:port/". False, with
// `why` saying what is wrong, for anything else: user names, paths and odd characters are refused so
// that the text cannot steer the connection anywhere else.
bool parseServer(std::string_view text, ServerAddress &address, std::string &why);

// The address as the host part of a URL ("name:21", "[::1]:2121").
std::string urlAuthority(const ServerAddress &address);

// Whether the text holds a byte below 32 or DEL: such a name could end the command line it is sent
// in and start another, so remote names with one are refused.
bool hasControlCharacter(std::string_view text);

// The remote path `name` stands for seen from `folder`. Paths use "/"; the program's "\" counts as
// "/". A folder starting with "/" is absolute; otherwise it is relative to the folder the server
// starts a session in ("" is that folder). "." and ".." are resolved by the text, and ".." never
// goes above the top.
std::string resolveRemote(std::string_view folder, std::string_view name);

// A resolved remote path as the path part of an FTP URL: every byte outside the unreserved set
// percent-encoded, an absolute path marked by an encoded leading "/", a folder ended by "/".
std::string urlPath(std::string_view path, bool folder);

// The host path of a file the program names ("\" and "/" separate folders, existing entries match
// without regard to letter case), relative ones against the current directory.
std::string localPath(const std::string &name);

// The host path a download of the program's name `name` writes, inside `folder` (a host path).
// False, with `why`, for an empty name, an absolute name or one with a drive letter, a ".." part, a
// name that ends in a separator or names a folder, or one whose folders lead outside `folder`
// through a link.
bool downloadTarget(const std::string &name, const std::string &folder, std::string &path, std::string &why);

// The name without its folders ("" when it ends in a separator); an upload gets the local file's.
std::string lastPart(std::string_view name);

} // namespace net
