#!/usr/bin/perl
# Reads an index file with XBase::Index, an independent reader. Prints every
# entry in file order as "HEXKEY RECNO", then, for each hex-encoded probe
# given after the file name, "= HEXKEY RECNO" for the first entry at or after
# the probe, or "= -" when there is none.
use strict;
use warnings;
use XBase::Index;

my ($file, @probes) = @ARGV;
my $idx = XBase::Index->new($file, type => 'char')
    or die "cannot open $file: " . XBase::Index->errstr . "\n";
$idx->prepare_select or die "cannot walk $file\n";
while (my ($key, $rec) = $idx->fetch) {
    print unpack('H*', $key), " $rec\n";
}
for my $probe (@probes) {
    $idx->prepare_select_eq(pack('H*', $probe));
    my ($key, $rec) = $idx->fetch;
    print defined $key ? "= " . unpack('H*', $key) . " $rec\n" : "= -\n";
}
