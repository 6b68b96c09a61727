#pragma once
// The islands' messages over MPI: who is who, the round reports every island
// gives all others, and the agents and state lines sent between two islands.
// Only the main thread of each process calls it (MPI_THREAD_FUNNELED).
// Processes of one build on like machines: plain data goes as bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <mpi.h>

class IslandComm
{
public:
    // After MPI_Init.
    IslandComm();
    ~IslandComm();
    IslandComm(const IslandComm&) = delete;
    IslandComm& operator=(const IslandComm&) = delete;

    uint32_t rank() const { return _rank; }
    uint32_t size() const { return _size; }
    // Islands on this island's machine, and the number of machines.
    uint32_t nodeSize() const { return _nodeSize; }
    uint32_t hosts() const { return _hosts; }
    uint32_t next() const { return (_rank + 1) % _size; }
    uint32_t previous() const { return (_rank + _size - 1) % _size; }

    // Every island's value, in island order, on every island.
    template <typename T>
    std::vector<T> allGather(const T& mine)
    {
        static_assert(std::is_trivially_copyable<T>::value, "sent as bytes");
        std::vector<T> all(_size);
        MPI_Allgather(&mine, int(sizeof(T)), MPI_BYTE, all.data(), int(sizeof(T)), MPI_BYTE, MPI_COMM_WORLD);
        return all;
    }
    // The first island's value on every island.
    uint64_t broadcast(uint64_t value);

    // Messages between two islands, of any length (sent in pieces).
    void send(uint32_t to, int tag, const void* data, size_t bytes);
    std::string receive(uint32_t from, int tag);
    // Sends to the next island and receives from the previous one at once.
    std::vector<uint32_t> passOn(const std::vector<uint32_t>& out, int tag);

    // Ends every island of the run at once.
    [[noreturn]] static void abortAll(int status);

    enum Tag
    {
        kTagBest = 1,
        kTagState = 2,
        kTagMigrants = 3,
        kTagOutput = 4,
    };

private:
    uint32_t _rank = 0;
    uint32_t _size = 1;
    uint32_t _nodeSize = 1;
    uint32_t _hosts = 1;
};
