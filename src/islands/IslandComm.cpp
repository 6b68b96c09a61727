/*
 * Wraps the MPI calls the islands need. The constructor works out each process's place in the run
 * and on its machine; the rest moves data between processes. A message of variable length goes as
 * a 64-bit length followed by its pieces, so the receiver can size its buffer first. The
 * constructor, broadcast and passOn must be called by every island in the same order, or the
 * others wait.
 */
#include "IslandComm.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace
{
// MPI counts are ints: longer messages go in pieces of this many bytes.
const size_t kPiece = size_t(1) << 30;
}

IslandComm::IslandComm()
{
    int r = 0, s = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &r);
    MPI_Comm_size(MPI_COMM_WORLD, &s);
    _rank = uint32_t(r);
    _size = uint32_t(s);

    MPI_Comm node;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, r, MPI_INFO_NULL, &node);
    int nr = 0, ns = 1;
    MPI_Comm_rank(node, &nr);
    MPI_Comm_size(node, &ns);
    MPI_Comm_free(&node);
    _nodeSize = uint32_t(ns);
    // Each machine has exactly one process of node rank 0, so summing these ones counts the
    // machines: eight islands on two machines give 2.
    int leader = nr == 0 ? 1 : 0, hosts = 1;
    MPI_Allreduce(&leader, &hosts, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
    _hosts = uint32_t(hosts);
}

IslandComm::~IslandComm() = default;

uint64_t IslandComm::broadcast(uint64_t value)
{
    MPI_Bcast(&value, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    return value;
}

void IslandComm::send(uint32_t to, int tag, const void* data, size_t bytes)
{
    // Zero bytes send the length alone, and receive then skips its loop too.
    uint64_t length = bytes;
    MPI_Send(&length, 1, MPI_UINT64_T, int(to), tag, MPI_COMM_WORLD);
    const char* p = static_cast<const char*>(data);
    for (size_t done = 0; done < bytes;)
    {
        const size_t n = std::min(kPiece, bytes - done);
        MPI_Send(p + done, int(n), MPI_BYTE, int(to), tag, MPI_COMM_WORLD);
        done += n;
    }
}

std::string IslandComm::receive(uint32_t from, int tag)
{
    uint64_t length = 0;
    MPI_Recv(&length, 1, MPI_UINT64_T, int(from), tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    std::string data(static_cast<size_t>(length), 0);
    for (size_t done = 0; done < data.size();)
    {
        const size_t n = std::min(kPiece, data.size() - done);
        MPI_Recv(&data[done], int(n), MPI_BYTE, int(from), tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        done += n;
    }
    return data;
}

std::vector<uint32_t> IslandComm::passOn(const std::vector<uint32_t>& out, int tag)
{
    // Combined send and receive: every island sends around the ring at the same moment, and plain
    // blocking sends could all wait on each other.
    uint64_t outLength = out.size(), inLength = 0;
    MPI_Sendrecv(&outLength, 1, MPI_UINT64_T, int(next()), tag, &inLength, 1, MPI_UINT64_T, int(previous()), tag,
                 MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    std::vector<uint32_t> in(static_cast<size_t>(inLength));
    // Each direction in its own pieces: the two lengths may differ.
    const size_t pieceWords = kPiece / sizeof(uint32_t);
    std::vector<MPI_Request> requests;
    for (size_t done = 0; done < in.size(); done += pieceWords)
    {
        requests.emplace_back();
        MPI_Irecv(in.data() + done, int(std::min(pieceWords, in.size() - done)), MPI_UINT32_T, int(previous()), tag,
                  MPI_COMM_WORLD, &requests.back());
    }
    for (size_t done = 0; done < out.size(); done += pieceWords)
    {
        requests.emplace_back();
        MPI_Isend(out.data() + done, int(std::min(pieceWords, out.size() - done)), MPI_UINT32_T, int(next()), tag,
                  MPI_COMM_WORLD, &requests.back());
    }
    // Both buffers must stay in place until all requests have finished.
    MPI_Waitall(int(requests.size()), requests.data(), MPI_STATUSES_IGNORE);
    return in;
}

void IslandComm::abortAll(int status)
{
    // MPI_Abort may end the process without flushing stdio, so the last messages go out first.
    fflush(stdout);
    MPI_Abort(MPI_COMM_WORLD, status);
    _exit(status);
}
