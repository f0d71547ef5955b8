# Reads mail out of the classic desktop Outlook through COM and reports to Tolvi Mail: one compact
# JSON object per line on standard output, and the exit code (0 done, 2 no Outlook, 3 the PST
# could not be opened, 4 the store is gone, anything else an unexpected failure).
# Every value comes in as a parameter; nothing of it is ever evaluated as script text.
param(
    [ValidateSet('list', 'export', 'detach')][string]$Mode = 'list',
    [string]$Pst = '',
    [string]$StoreId = '',
    [string]$FolderIds = '',
    [string]$OutDir = '',
    [int]$SinceDays = 0
)

$ErrorActionPreference = 'Stop'
$utf8 = New-Object System.Text.UTF8Encoding($false)
# Not every host lets the console's encoding be set (a redirected handle may refuse it), and with
# 'Stop' that would end the script before its first event: the events go through a UTF-8 writer
# of the standard output stream of their own either way.
try { [Console]::OutputEncoding = $utf8 } catch {}
try {
    $out = New-Object System.IO.StreamWriter([Console]::OpenStandardOutput(), $utf8)
} catch {
    $out = [Console]::Out
}

function Send-Event($table) {
    $line = ConvertTo-Json -InputObject $table -Compress -Depth 6
    $out.WriteLine($line)
    $out.Flush()
}

function Get-Prop($item, $tag) {
    try { return [string]$item.PropertyAccessor.GetProperty('http://schemas.microsoft.com/mapi/proptag/' + $tag) } catch { return '' }
}

$outlookWasRunning = $null -ne (Get-Process -Name OUTLOOK -ErrorAction SilentlyContinue)

try {
    $app = New-Object -ComObject Outlook.Application
} catch {
    Send-Event @{ type = 'error'; code = 'no_outlook'; message = $_.Exception.Message }
    exit 2
}
$ns = $app.GetNamespace('MAPI')

# detach: removes a store that an earlier run attached and could not remove (it was stopped).
if ($Mode -eq 'detach') {
    foreach ($s in $ns.Stores) {
        if ($s.StoreID -eq $StoreId) {
            try { $ns.RemoveStore($s.GetRootFolder()) } catch {}
        }
    }
    Send-Event @{ type = 'detached' }
    if (-not $outlookWasRunning) { try { $app.Quit() } catch {} }
    exit 0
}

$pstStore = $null
$pstAdded = $false
if ($Pst -ne '') {
    try {
        $before = @{}
        foreach ($s in $ns.Stores) { $before[$s.StoreID] = $true }
        $ns.AddStoreEx($Pst, 1)
        foreach ($s in $ns.Stores) {
            if (-not $before.ContainsKey($s.StoreID)) { $pstStore = $s; $pstAdded = $true }
        }
        if ($null -eq $pstStore) {
            # Already open in the profile: the user's own, never removed by us.
            foreach ($s in $ns.Stores) {
                try { if ($s.FilePath -eq $Pst) { $pstStore = $s } } catch {}
            }
        }
        if ($pstAdded) { Send-Event @{ type = 'attached'; id = $pstStore.StoreID } }
    } catch {
        Send-Event @{ type = 'error'; code = 'pst_open'; message = $_.Exception.Message }
        exit 3
    }
}

function Get-Roles($store) {
    $roles = @{}
    foreach ($kind in @(@(6, 'inbox'), @(5, 'sent'), @(16, 'drafts'), @(3, 'trash'), @(23, 'junk'), @(4, 'outbox'))) {
        try { $roles[$store.GetDefaultFolder($kind[0]).EntryID] = $kind[1] } catch {}
    }
    return $roles
}

function Walk-Folders($folder, $prefix, $roles, $list) {
    foreach ($sub in $folder.Folders) {
        $path = if ($prefix -eq '') { $sub.Name } else { $prefix + '/' + $sub.Name }
        $isMail = $false
        try { $isMail = $sub.DefaultItemType -eq 0 } catch {}
        if ($isMail) {
            $count = 0
            try { $count = $sub.Items.Count } catch {}
            $role = $roles[$sub.EntryID]
            if ($null -eq $role) { $role = 'other' }
            $list.Add(@{ id = $sub.EntryID; path = $path; name = $sub.Name; count = $count; role = $role }) | Out-Null
        }
        Walk-Folders $sub $path $roles $list
    }
}

function Resolve-Address($entry, $fallback) {
    try {
        if ($entry.AddressEntryUserType -eq 0 -or $entry.Type -eq 'EX') {
            $smtp = $entry.GetExchangeUser().PrimarySmtpAddress
            if ($smtp) { return $smtp }
        }
        if ($entry.Address -like '*@*') { return $entry.Address }
    } catch {}
    return $fallback
}

function Safe-Name($name) {
    foreach ($c in [System.IO.Path]::GetInvalidFileNameChars()) { $name = $name.Replace($c, '_') }
    if ($name.Length -gt 80) { $name = $name.Substring($name.Length - 80) }
    if ($name -eq '') { $name = 'ek' }
    return $name
}

function Find-Folders($folder, $wanted, $found) {
    foreach ($sub in $folder.Folders) {
        if ($wanted -contains $sub.EntryID) { $found[$sub.EntryID] = $sub }
        Find-Folders $sub $wanted $found
    }
}

try {
    if ($Mode -eq 'list') {
        $owners = @{}
        try {
            foreach ($account in $ns.Accounts) {
                try {
                    $sid = $account.DeliveryStore.StoreID
                    $mail = $account.SmtpAddress
                    if ($sid -and $mail -and -not $owners.ContainsKey($sid)) { $owners[$sid] = $mail }
                } catch {}
            }
        } catch {}
        $stores = if ($null -ne $pstStore) { @($pstStore) } else { @($ns.Stores) }
        foreach ($store in $stores) {
            $folders = New-Object System.Collections.ArrayList
            try { Walk-Folders $store.GetRootFolder() '' (Get-Roles $store) $folders } catch {}
            $file = ''
            try { $file = [string]$store.FilePath } catch {}
            $email = [string]$owners[$store.StoreID]
            Send-Event @{ type = 'store'; id = $store.StoreID; name = $store.DisplayName; file = $file; email = $email; folders = @($folders) }
        }
        Send-Event @{ type = 'done' }
    } else {
        $att = Join-Path $OutDir 'att'
        New-Item -ItemType Directory -Force -Path $att | Out-Null
        $stopFile = Join-Path $OutDir 'stop'
        $ids = @($FolderIds.Split(',') | Where-Object { $_ -ne '' })
        $since = $null
        if ($SinceDays -gt 0) { $since = (Get-Date).AddDays(-$SinceDays) }
        $target = $null
        foreach ($s in $ns.Stores) { if ($s.StoreID -eq $StoreId) { $target = $s } }
        if ($null -eq $target) { $target = $pstStore }
        if ($null -eq $target) {
            Send-Event @{ type = 'error'; code = 'store_missing'; message = 'store not found' }
            exit 4
        }
        $found = @{}
        Find-Folders $target.GetRootFolder() $ids $found
        $queue = New-Object System.Collections.ArrayList
        $total = 0
        foreach ($id in $ids) {
            if ($found.ContainsKey($id)) {
                $queue.Add($found[$id]) | Out-Null
                try { $total += $found[$id].Items.Count } catch {}
            } else {
                Send-Event @{ type = 'skip'; reason = 'folder not found' }
            }
        }
        $n = 0; $done = 0; $skipped = 0; $stopped = $false
        :folders foreach ($folder in $queue) {
            foreach ($item in $folder.Items) {
                try {
                    $done++
                    if (Test-Path -LiteralPath $stopFile) { $stopped = $true; break folders }
                    if ($done % 25 -eq 0) { Send-Event @{ type = 'progress'; done = $done; total = $total; folder = $folder.Name } }
                    try {
                        if ($item.Class -ne 43) { continue }
                        $when = $null
                        try { $when = $item.ReceivedTime } catch {}
                        if ($null -eq $when -or $when.Year -lt 1990 -or $when.Year -ge 4501) { try { $when = $item.SentOn } catch {} }
                        if ($null -eq $when -or $when.Year -lt 1990 -or $when.Year -ge 4501) { try { $when = $item.CreationTime } catch {} }
                        if ($null -eq $when -or $when.Year -lt 1990 -or $when.Year -ge 4501) { throw 'item has no time' }
                        if ($null -ne $since -and $when -lt $since) { continue }
                        $n++
                        $fromEmail = ''
                        try {
                            $fromEmail = [string]$item.SenderEmailAddress
                            if ($item.SenderEmailType -eq 'EX') {
                                $fromEmail = Resolve-Address $item.Sender $fromEmail
                                if ($fromEmail -notlike '*@*') { $fromEmail = Get-Prop $item '0x39FE001F' }
                            }
                        } catch {}
                        $to = New-Object System.Collections.ArrayList
                        $cc = New-Object System.Collections.ArrayList
                        try {
                            foreach ($r in $item.Recipients) {
                                $entry = @{ name = [string]$r.Name; email = (Resolve-Address $r.AddressEntry ([string]$r.Address)) }
                                if ($r.Type -eq 1) { $to.Add($entry) | Out-Null } elseif ($r.Type -eq 2) { $cc.Add($entry) | Out-Null }
                            }
                        } catch {}
                        $html = ''
                        try { if ($item.BodyFormat -eq 2) { $html = [string]$item.HTMLBody } } catch {}
                        $text = ''
                        try { $text = [string]$item.Body } catch {}
                        $messageId = Get-Prop $item '0x1035001F'
                        $inReplyTo = Get-Prop $item '0x1042001F'
                        $attachments = New-Object System.Collections.ArrayList
                        try {
                            $i = 0
                            foreach ($a in $item.Attachments) {
                                $i++
                                if ($a.Type -eq 6) { continue }
                                $name = [string]$a.FileName
                                if ($name -eq '') { $name = [string]$a.DisplayName }
                                if ($a.Type -eq 5 -and $name -notlike '*.msg') { $name = $name + '.msg' }
                                $file = 'm' + $n + '-' + $i + '-' + (Safe-Name $name)
                                $a.SaveAsFile((Join-Path $att $file))
                                $cid = Get-Prop $a '0x3712001F'
                                $inline = ($cid -ne '') -and $html.Contains('cid:' + $cid)
                                $attachments.Add(@{ file = $file; name = $name; size = $a.Size; cid = $cid; inline = $inline }) | Out-Null
                            }
                        } catch {
                            Send-Event @{ type = 'skip'; reason = 'attachment: ' + $_.Exception.Message }
                        }
                        $flagged = $false
                        try { $flagged = $item.FlagStatus -eq 2 } catch {}
                        $message = @{
                            folder = $folder.EntryID; subject = [string]$item.Subject
                            fromName = [string]$item.SenderName; fromEmail = $fromEmail
                            to = @($to); cc = @($cc)
                            date = $when.ToUniversalTime().ToString('o'); unread = [bool]$item.UnRead; flagged = $flagged
                            html = $html; text = $text; messageId = $messageId; inReplyTo = $inReplyTo
                            attachments = @($attachments)
                        }
                        $json = ConvertTo-Json -InputObject $message -Compress -Depth 6
                        [System.IO.File]::WriteAllText((Join-Path $OutDir ('m' + $n + '.json')), $json, $utf8)
                    } catch {
                        $skipped++
                        Send-Event @{ type = 'skip'; reason = [string]$_.Exception.Message }
                    }
                } finally {
                    try { [void][System.Runtime.InteropServices.Marshal]::ReleaseComObject($item) } catch {}
                }
            }
        }
        Send-Event @{ type = 'done'; count = $n; skipped = $skipped; stopped = $stopped }
    }
} finally {
    if ($pstAdded) {
        try { $ns.RemoveStore($pstStore.GetRootFolder()); Send-Event @{ type = 'detached' } } catch {}
    }
    if (-not $outlookWasRunning) { try { $app.Quit() } catch {} }
}
exit 0
