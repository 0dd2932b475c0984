#pragma once
// The camera's command protocol on its TCP configuration port: every frame starts with ESC and
// ends with CR, every reply is one line ending in CR. One function per exchange; the socket and
// the socket mutex belong to the camera client, which hands both to every call.
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <mutex>
#include <string>

namespace network {

using Socket = boost::asio::ip::tcp::socket;

bool connectSocket(Socket& socket, std::mutex& mutex, const std::string& host, const std::string& port,
                   size_t timeoutMs);
bool openSocketServer(Socket& socket, std::mutex& mutex, const std::string& address, size_t timeoutMs);
bool closeSocket(Socket& socket, std::mutex& mutex, int pauseMs);

bool sendTCPcommandSet(Socket& socket, std::mutex& mutex, const char* command, const std::string& value,
                       bool expectReply);
bool sendTCPcommandGet(Socket& socket, std::mutex& mutex, const char* command, std::string& reply);

bool sendUpdateRequest(Socket& socket, std::mutex& mutex, const char* operation, const char* argument,
                       std::string& address, int& port, std::string& reply);
bool sendUpdateBlock(Socket& socket, std::mutex& mutex, const char* data, int length, std::string& reply);
bool sendUpdateEnd(Socket& socket, std::mutex& mutex, int first, int second, int third, std::string& reply);

// One exchange on the socket; the caller holds the socket mutex.
bool sendwithTCPConnection(Socket& socket, const std::string& frame, bool expectReply, std::string& reply,
                           int replyTimeoutMs);

// The log form of a frame or reply: CR, LF, TAB, BEL and ESC written as \r, \n, \t, \x07, \x1B.
std::string escapeControlCharacters(const std::string& text);

// The result text of a reply: what follows its first TAB (the whole line when there is none),
// without a final CR.
std::string replyPayload(const std::string& reply);

// The set frame and the camera's acknowledgement of it.
std::string setFrame(const std::string& command, const std::string& value);
std::string setEcho(const std::string& command, const std::string& value);

}  // namespace network
