// The packaged websocketpp (0.8.2) over the packaged standalone asio (1.22).
// Only translation units compiled as C++17 include this: websocketpp 0.8.2
// declares constructors and destructors as template-ids, which C++20 rejects
// (the CMake files give those few files -std=c++17). Everything else reaches
// the library through tracking/detail/websocket_endpoint.h.
#pragma once

#if __cplusplus > 201703L
#error "websocketpp 0.8.2 does not compile as C++20; compile this file as C++17"
#endif

// websocketpp takes asio from Boost unless told to use the standalone one.
#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
// and takes Boost's threads on MinGW unless told that the standard ones work
// (they do in mingw-w64's POSIX-threads flavour).
#ifndef _WEBSOCKETPP_CPP11_THREAD_
#define _WEBSOCKETPP_CPP11_THREAD_
#endif

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>
#include <websocketpp/server.hpp>
