"""The clause file of the trainers' tests: a benchmark clause table written
into a test's temporary folder, and the header line the table starts with."""

import os

HEADER = "#typed\tsyllables\texpected\tsource\n"


def write_clause_file(folder, text, name="c.tsv"):
    """Writes text as the clause file name (c.tsv) of folder; answers its path."""
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path
