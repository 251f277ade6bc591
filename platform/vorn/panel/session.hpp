// What the handlers of panel elements are made of: the asking panel, and slots that take callables of
// several shapes.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"

namespace vorn {

/// The panel for which a handler runs. A handler may take it, or just its `PanelKey`, as its first argument.
class PanelSession {
public:
    using Store = void (*)(const cltpctxt& client, const Mrcrd& rows);

    PanelSession() = default;
    PanelSession(PanelKey key, cltpctxt client) : key_(key), client_(std::move(client)) {}
    /// For a query that asks for `columns`.
    PanelSession(const PanelSession& session, Rcrddscr columns, Store store)
        : key_(session.key_), client_(session.client_), columns_(std::move(columns)), store_(store) {}

    PanelKey key() const { return key_; }
    operator PanelKey() const { return key_; }
    const cltpctxt& client() const { return client_; }

    /// For an element that `answersExplicitly`, from this object or a copy of it, at any time. Does nothing once the
    /// request has ended in another way.
    void respond(int status) const { client_.respond(status); }
    /// Answers a query with 0 and the asker's columns of `rows`.
    void respond(const Mrcrd& rows) const;

private:
    PanelKey key_ = allPanels;
    cltpctxt client_;
    Rcrddscr columns_;
    Store store_ = nullptr;
};

/// Takes a callable of `Arguments`, with or without the session in front. `Result` is `int` for a request's
/// status, where a callable without result means 0, or the optional value that is read.
template <class Result, class... Arguments>
class PanelHandler {
public:
    PanelHandler() = default;

    template <class F>
    requires(!std::same_as<F, PanelHandler> &&
             (std::invocable<F&, Arguments...> || std::invocable<F&, const PanelSession&, Arguments...>))
        PanelHandler(F function)
        : function_([function]([[maybe_unused]] const PanelSession& session, Arguments... arguments) -> Result {
              if constexpr (std::invocable<F&, Arguments...>)
                  return call(function, arguments...);
              else
                  return call(function, session, arguments...);
          }) {}

    explicit operator bool() const { return function_ != nullptr; }

    Result operator()(const PanelSession& session, Arguments... arguments) const {
        return function_(session, arguments...);
    }

private:
    template <class F, class... Given>
    static Result call(const F& function, Given&... given) {
        using Returned = decltype(function(given...));
        static_assert(!std::same_as<Returned, bool>, "a request's handler returns its status: 0 or -1");
        if constexpr (std::is_void_v<Returned> && std::same_as<Result, int>)
            return function(given...), 0;
        else
            return function(given...);
    }

    std::function<Result(const PanelSession&, Arguments...)> function_;
};

/// Left out, it accepts the request and does nothing.
template <class... Arguments>
using OnRequest = PanelHandler<int, Arguments...>;

/// Returns a `T`, or an optional one where it can fail. Left out, it gives the zero value.
template <class T>
using OnRead = PanelHandler<std::optional<T>>;

} // namespace vorn
