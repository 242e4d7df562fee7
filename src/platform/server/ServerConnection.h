#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frameworks/core/ContextField.h"
#include "platform/server/ServerProgressData.h"
#include "platform/server/ServerResponse.h"
#include "runtime/core/Function.h"
#include "runtime/core/Value.h"
#include "runtime/net/HttpClient.h"
#include "runtime/net/NetConnection.h"

namespace platform {

// One exchange with the training service: the API check, a sign-in or a progress upload,
// over the older remoting interface or the newer JSON one. An exchange reports exactly one
// of its answer (success callback, with no response when the answer could not be read) and
// its failure (error callback), then ends: both callbacks are dropped and the connection is
// closed. An exchange keeps itself alive while it waits, so callers need not hold it:
//
//     ServerConnection::create(onAnswer, onFailure)->sendCode(code, "towerPals");
class ServerConnection : public std::enable_shared_from_this<ServerConnection> {
    struct Key {};

public:
    using SuccessCallback = rt::Function<void(const std::optional<ServerResponse>&)>;
    using ErrorCallback = rt::Function<void()>;

    static constexpr const char* SERVICE = "ZorevodazAvurOvazadu/";
    static constexpr const char* SEND_CODE = "sendCode";
    static constexpr const char* SEND_DATA = "sendData";

    struct State {
        bool usingNewApi = false;
    };
    // Which interface the run uses; the API check sets it at most once.
    static constexpr fw::ContextField<State, &State::usingNewApi> usingNewApi{};

    static std::shared_ptr<ServerConnection> create(SuccessCallback successCallback = {},
                                                    ErrorCallback errorCallback = {},
                                                    rt::HttpClient& client = rt::HttpClient::shared());
    ServerConnection(Key, SuccessCallback successCallback, ErrorCallback errorCallback, rt::HttpClient& client);
    ~ServerConnection();

    void apiCheck();
    void sendCode(const std::string& code, const std::string& applicationCode);
    void sendData(const std::string& code, const ServerProgressData& progressData, const std::string& status);

    // Whether the exchange has reported (or been closed); calls on it then fail at once.
    bool ended() const { return _ended; }
    // Ends the exchange without reporting anything.
    void close();

    // The setting's base URL without a trailing slash, and the addresses formed from it.
    static std::string baseUrl();
    static std::string oldEndpoint();
    static std::string newRoot();

    // Reads an answer record (the JSON object or the remote call's result); anything but a
    // record gives none. Every field goes to the trace.
    static std::optional<ServerResponse> parse(const rt::Value& answer, bool newApi);
    // Reads a newer-interface answer body.
    static std::optional<ServerResponse> parseJson(std::string_view body);

private:
    bool begin(const char* operation);
    void onRemoting(const rt::NetConnection::Reply& reply);
    void onNewAnswer(const rt::HttpClient::Response& response);
    void succeed(const std::optional<ServerResponse>& response);
    void fail(const std::string& why);
    void end();

    rt::HttpClient& _client;
    std::unique_ptr<rt::NetConnection> _connection;
    SuccessCallback _successCallback;
    ErrorCallback _errorCallback;
    std::optional<rt::HttpClient::RequestId> _request;
    bool _busy = false;
    bool _ended = false;
};

}  // namespace platform
