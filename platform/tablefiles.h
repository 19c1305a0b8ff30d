// The Syzygy files handed to the prober, checked first: the prober trusts every byte of a table
// and ends the process on a damaged one.
#pragma once

#include <string>
#include <vector>

enum TableKind { TABLE_WDL, TABLE_DTZ };

// Why the file at `path` cannot be the table `name` ("KRPvKR") of `kind`, or an empty text when
// nothing the format rules out was found: the magic number of the kind, a size the format
// allows, the flags and piece lists of the header against the material of the name, and the
// sizes the header announces against the size of the file.
std::string TableFileFault(const std::string& path, const std::string& name, TableKind kind);

struct TableFile {
    std::string fileName;  // "KRvK.rtbw"
    std::string path;      // where it lies
};

// A new directory holding exactly `files` under their own names, as links, for a prober that
// takes whole directories only; empty when it cannot be made. It lies in the system's temporary
// folder under a name nobody can know in advance, is never one that was there before (a
// directory found there could hold tables planted by anyone who can write that folder), and
// only its owner may read or change it.
std::string TableView(const std::vector<TableFile>& files);

// Removes a directory that TableView made, with its links; the tables they name stay.
void RemoveTableView(const std::string& view);
