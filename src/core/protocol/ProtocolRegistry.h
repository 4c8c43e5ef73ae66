#pragma once

#include "protocol/MeterModel.h"
#include "protocol/Protocol.h"
#include "protocol/ProtocolEncoder.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Every protocol the program reads, by id, with its encoder, and every
// meter model a user can choose. One instance for the whole run; register
// further protocols at start-up, before any lookup from another thread.
class ProtocolRegistry
{
public:
    static ProtocolRegistry &instance();

    // The protocols in registration order: the passive ones first.
    std::vector<const Protocol *> protocols() const;
    const Protocol *protocol(std::string_view id) const;
    // The encoder of a protocol, where it has one.
    const ProtocolEncoder *encoder(std::string_view protocolId) const;

    // Adds a protocol (and its encoder, if any) under its id, replacing one
    // of the same id. Families A and B ("family-a", "family-b") are
    // registered so; until then their models list and look up all the same,
    // and protocol() answers null for them.
    void registerProtocol(std::unique_ptr<Protocol> protocol, std::unique_ptr<ProtocolEncoder> encoder = nullptr);

    // The models: those of the table, then the program's own of families A
    // and B.
    std::span<const MeterModel> models() const;
    // A model by id or by one of the older --model names (with or without
    // their "IF" prefix), in any case; null for none.
    const MeterModel *model(std::string_view name) const;
    // The line a model runs at: its own, else its protocol's usual one.
    LineSettings line(const MeterModel &model) const;
    // The models as `dmmlink --list-models` prints them: a heading, then one
    // line each of id, maker, model, protocol and line, in columns.
    std::vector<std::string> modelListLines() const;

private:
    ProtocolRegistry();

    struct Entry
    {
        std::unique_ptr<Protocol> owned;   // null for the second batch's, which live on their own
        const Protocol *view = nullptr;
        std::unique_ptr<ProtocolEncoder> encoder;
    };
    std::vector<Entry> m_entries;
    std::vector<MeterModel> m_models;
};
