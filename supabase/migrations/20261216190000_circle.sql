-- Steward's hosted schema: the circle's five tables as the app reads them,
-- the circle derived from the addresses a device enrolled and the consent of
-- the people named, row-level security matching the development backend's
-- access rules, record_cycle_wins, the avatars bucket, and the private tables
-- the edge functions keep (device secrets, pairing codes and claims).
--
-- Everything private lives in the schema "private", which the REST interface
-- does not expose and no client role may read.

create schema if not exists private;
revoke all on schema private from public;
-- Policies call the helper functions below as the signed-in role.
grant usage on schema private to anon, authenticated;

-- ---------------------------------------------------------------- tables --

create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  display_name text check (char_length(display_name) <= 200),
  email text,
  avatar_path text,
  created_at timestamptz not null default now()
);

create table public.devices (
  id uuid primary key default gen_random_uuid(),
  label text not null check (char_length(label) between 1 and 200),
  platform text not null check (char_length(platform) between 1 and 64),
  owner_id uuid references auth.users (id) on delete set null,
  last_heartbeat_at timestamptz,
  share_reports_with_circle boolean not null default false,
  disenrolled_at timestamptz,
  created_at timestamptz not null default now()
);
create index devices_owner on public.devices (owner_id);

-- A device proves itself with a secret only its hash of which is kept.
create table private.device_secrets (
  device_id uuid primary key references public.devices (id) on delete cascade,
  secret_hash text not null
);

-- The addresses a device named as its steward(s) and members, lower-cased.
create table private.circle_members (
  device_id uuid not null references public.devices (id) on delete cascade,
  email text not null check (email = lower(email)),
  role text not null check (role in ('steward', 'member')),
  created_at timestamptz not null default now(),
  primary key (device_id, email)
);
create index circle_members_email on private.circle_members (email);

-- A named person supports an owner only once they accepted with their own token.
create table private.circle_acceptances (
  owner_id uuid not null references auth.users (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  accepted_at timestamptz not null default now(),
  primary key (owner_id, user_id),
  check (owner_id <> user_id)
);

create table public.messages (
  id uuid primary key default gen_random_uuid(),
  device_id uuid references public.devices (id) on delete set null,
  owner_id uuid not null references auth.users (id) on delete cascade,
  author_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  author_role text not null check (author_role in ('owner', 'partner')),
  body text not null check (char_length(btrim(body, E' \t\r\n')) > 0 and octet_length(body) <= 65536),
  created_at timestamptz not null default now()
);
create index messages_owner on public.messages (owner_id, created_at);

create table public.events (
  id uuid primary key default gen_random_uuid(),
  device_id uuid not null references public.devices (id) on delete cascade,
  category text not null check (char_length(category) <= 64),
  event_key text not null check (char_length(event_key) between 1 and 64),
  severity text not null check (char_length(severity) <= 32),
  message text check (octet_length(message) <= 2000),
  created_at timestamptz not null default now()
);
create index events_device on public.events (device_id, created_at);

create table public.site_reports (
  id uuid primary key default gen_random_uuid(),
  device_id uuid not null references public.devices (id) on delete cascade,
  domain text not null check (char_length(domain) between 1 and 253),
  note text check (octet_length(note) <= 2000),
  source text not null default 'user' check (char_length(source) <= 64),
  created_at timestamptz not null default now()
);
create index site_reports_device on public.site_reports (device_id, created_at);

create table private.cycle_wins (
  id bigint generated always as identity primary key,
  user_id uuid references auth.users (id) on delete set null,
  platform text not null,
  wins integer not null check (wins between 1 and 20),
  created_at timestamptz not null default now()
);

create table private.pair_codes (
  code text primary key,
  owner_id uuid not null references auth.users (id) on delete cascade,
  kind text not null check (kind in ('signin', 'device')),
  expires_at timestamptz not null,
  state text not null default 'live' check (state in ('live', 'used', 'replaced', 'revoked')),
  created_at timestamptz not null default now()
);

create table private.pair_claims (
  id uuid primary key default gen_random_uuid(),
  code text not null,
  owner_id uuid not null references auth.users (id) on delete cascade,
  label text,
  platform text,
  verification_code text not null,
  token_hash text not null unique,
  status text not null check (status in ('pending', 'approved', 'denied', 'delivered')),
  created_at timestamptz not null default now()
);

-- The release manifests the "latest-release" function serves, newest first.
create table private.releases (
  id bigint generated always as identity primary key,
  platform text not null check (platform in ('macos', 'linux')),
  manifest jsonb not null check (jsonb_typeof(manifest) = 'object'),
  published_at timestamptz not null default now()
);

-- ------------------------------------------------------- circle helpers --
-- Security definer, so the policies can consult the private tables; each
-- answers only about the ids it is given.

create function private.confirmed_email(uid uuid) returns text
language sql stable security definer set search_path = '' as $$
  select lower(u.email) from auth.users u where u.id = uid and u.email_confirmed_at is not null
$$;

-- viewer is an accepted steward or member of owner's circle.
create function private.supports(viewer uuid, owner uuid, stewards_only boolean default false)
returns boolean
language sql stable security definer set search_path = '' as $$
  select viewer is not null and owner is not null and viewer <> owner and exists (
    select 1
    from private.circle_members cm
    join public.devices d on d.id = cm.device_id
    join private.circle_acceptances a on a.owner_id = d.owner_id and a.user_id = viewer
    where d.owner_id = owner and d.disenrolled_at is null
      and cm.email = private.confirmed_email(viewer)
      and (not stewards_only or cm.role = 'steward'))
$$;

-- The owners whose circles viewer has accepted.
create function private.supported_owners(viewer uuid) returns setof uuid
language sql stable security definer set search_path = '' as $$
  select distinct d.owner_id
  from private.circle_members cm
  join public.devices d on d.id = cm.device_id
  join private.circle_acceptances a on a.owner_id = d.owner_id and a.user_id = viewer
  where d.owner_id is not null and d.disenrolled_at is null
    and cm.email = private.confirmed_email(viewer)
$$;

-- viewer may see other's profile and photo: themselves, an owner they
-- support, an accepted person of their own circle, or a fellow accepted
-- person of a circle they support.
create function private.shares_circle(viewer uuid, other uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select viewer is not null and other is not null and (
    viewer = other
    or private.supports(viewer, other)
    or private.supports(other, viewer)
    or exists (select 1 from private.supported_owners(viewer) o where private.supports(other, o)))
$$;

create function private.can_read_device(viewer uuid, device uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.devices d
    where d.id = device and d.owner_id is not null
      and (d.owner_id = viewer or private.supports(viewer, d.owner_id)))
$$;

-- Reports: the owner and their stewards see all; members only those of a
-- device that shares them with the circle.
create function private.can_read_reports(viewer uuid, device uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.devices d
    where d.id = device and d.owner_id is not null
      and (d.owner_id = viewer
           or private.supports(viewer, d.owner_id, true)
           or (d.share_reports_with_circle and private.supports(viewer, d.owner_id))))
$$;

-- The owner's id from an avatar path "<uuid>/<name>", or null.
create function private.folder_owner(name text) returns uuid
language sql immutable set search_path = '' as $$
  select case when split_part(name, '/', 1) ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
              then split_part(name, '/', 1)::uuid end
$$;

-- An address a person can read back: no controls, zero-width characters or
-- bidirectional marks, embeddings, overrides or isolates.
create function private.clean_address(address text) returns boolean
language sql immutable set search_path = '' as $$
  select address is not null
     and address !~ '[\x01-\x1f\x7f-\x9f\u061c\u180e\u200b-\u200f\u202a-\u202e\u2060-\u2064\u2066-\u2069\ufeff]'
$$;

revoke all on all functions in schema private from public;
grant execute on function private.confirmed_email(uuid), private.supports(uuid, uuid, boolean),
  private.supported_owners(uuid), private.shares_circle(uuid, uuid),
  private.can_read_device(uuid, uuid), private.can_read_reports(uuid, uuid),
  private.folder_owner(text) to anon, authenticated;

-- ------------------------------------------------- accounts and profiles --

create function private.on_new_user() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if not private.clean_address(new.email) then
    raise exception 'Unable to validate email address: invalid format' using errcode = '22023';
  end if;
  insert into public.profiles (id, display_name, email)
  values (new.id, new.raw_user_meta_data ->> 'display_name', lower(new.email));
  return new;
end $$;

create trigger steward_new_user after insert on auth.users
  for each row execute function private.on_new_user();

create function private.on_user_email() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if not private.clean_address(new.email) then
    raise exception 'Unable to validate email address: invalid format' using errcode = '22023';
  end if;
  update public.profiles set email = lower(new.email) where id = new.id;
  return new;
end $$;

create trigger steward_user_email after update of email on auth.users
  for each row when (old.email is distinct from new.email)
  execute function private.on_user_email();

-- ------------------------------------------------------- access rules --
-- The platform grants broadly on public tables; only what the app uses is
-- left, and row-level security decides which rows.

revoke all on public.profiles, public.devices, public.messages, public.events,
  public.site_reports from anon, authenticated;
grant select on public.profiles, public.devices, public.messages, public.events,
  public.site_reports to anon, authenticated;
grant update (avatar_path) on public.profiles to authenticated;
grant update (share_reports_with_circle) on public.devices to authenticated;
grant insert (device_id, owner_id, author_id, author_role, body) on public.messages to authenticated;

alter table public.profiles enable row level security;
alter table public.devices enable row level security;
alter table public.messages enable row level security;
alter table public.events enable row level security;
alter table public.site_reports enable row level security;

create policy "profiles: within the circle" on public.profiles
  for select to authenticated using (private.shares_circle(auth.uid(), id));
create policy "profiles: own photo path" on public.profiles
  for update to authenticated
  using (id = auth.uid())
  with check (id = auth.uid() and (avatar_path is null or (
    starts_with(avatar_path, auth.uid()::text || '/')
    and strpos(avatar_path, '..') = 0 and char_length(avatar_path) <= 300)));

create policy "devices: own and supported" on public.devices
  for select to authenticated
  using (owner_id = auth.uid() or private.supports(auth.uid(), owner_id));
create policy "devices: own report sharing" on public.devices
  for update to authenticated
  using (owner_id = auth.uid()) with check (owner_id = auth.uid());

create policy "messages: own and supported conversations" on public.messages
  for select to authenticated
  using (owner_id = auth.uid() or private.supports(auth.uid(), owner_id));
-- The author is the caller; the owner writes as "owner", an accepted
-- supporter as "partner", nobody else at all.
create policy "messages: post as oneself" on public.messages
  for insert to authenticated
  with check (
    author_id = auth.uid()
    and ((owner_id = auth.uid() and author_role = 'owner')
         or (author_role = 'partner' and private.supports(auth.uid(), owner_id)))
    and (device_id is null or exists (
      select 1 from public.devices d where d.id = device_id and d.owner_id = messages.owner_id)));

create policy "events: of readable devices" on public.events
  for select to authenticated using (private.can_read_device(auth.uid(), device_id));

create policy "site_reports: owner, stewards, members where shared" on public.site_reports
  for select to authenticated using (private.can_read_reports(auth.uid(), device_id));

-- A message's role, when the client leaves it out, follows from who writes.
create function private.message_defaults() returns trigger
language plpgsql set search_path = '' as $$
begin
  new.author_role := coalesce(new.author_role,
    case when new.owner_id = auth.uid() then 'owner' else 'partner' end);
  return new;
end $$;
create trigger steward_message_defaults before insert on public.messages
  for each row execute function private.message_defaults();

-- --------------------------------------------------------- the circle --
-- Who an owner named, and whether they accepted: the owner sees everyone
-- they named (a pending person only by the address typed), the named person
-- sees the invitations naming them, accepted supporters see the circle's
-- other accepted people. The view runs as its owner and filters itself.

create view public.circle_members with (security_barrier) as
select owner_id, email, role, member_id, member_id is null as pending, created_at
from (
  select d.owner_id, cm.email,
         case when bool_or(cm.role = 'steward') then 'steward' else 'member' end as role,
         (select a.user_id from private.circle_acceptances a
          where a.owner_id = d.owner_id and private.confirmed_email(a.user_id) = cm.email
          limit 1) as member_id,
         min(cm.created_at) as created_at
  from private.circle_members cm
  join public.devices d on d.id = cm.device_id
  where d.owner_id is not null and d.disenrolled_at is null
  group by d.owner_id, cm.email
) named
where owner_id = auth.uid()
   or email = private.confirmed_email(auth.uid())
   or (member_id is not null and private.supports(auth.uid(), owner_id));

revoke all on public.circle_members from anon, authenticated;
grant select on public.circle_members to anon, authenticated;

create function public.accept_circle_invitation(p_owner_id uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := auth.uid();
begin
  if me is null then
    raise exception 'Sign in first: this needs a user''s access token.' using errcode = '42501';
  end if;
  if p_owner_id is null or p_owner_id = me or not exists (
      select 1 from private.circle_members cm
      join public.devices d on d.id = cm.device_id
      where d.owner_id = p_owner_id and d.disenrolled_at is null
        and cm.email = private.confirmed_email(me)) then
    raise exception 'There is no invitation to that circle for you.' using errcode = 'P0002';
  end if;
  insert into private.circle_acceptances (owner_id, user_id) values (p_owner_id, me)
  on conflict do nothing;
end $$;

revoke all on function public.accept_circle_invitation(uuid) from public, anon;
grant execute on function public.accept_circle_invitation(uuid) to authenticated;

-- ------------------------------------------------------- cycle wins --
-- Counted per request, with the account when one is signed in.

create function public.record_cycle_wins(p_platform text, p_wins integer) returns void
language plpgsql security definer set search_path = '' as $$
begin
  if p_platform is null or p_platform not in ('macos', 'linux', 'windows', 'ios', 'android') then
    raise exception 'p_platform must name a known platform.' using errcode = '22023';
  end if;
  if p_wins is null or p_wins < 1 or p_wins > 20 then
    raise exception 'p_wins must be a whole number from 1 to 20.' using errcode = '22023';
  end if;
  insert into private.cycle_wins (user_id, platform, wins) values (auth.uid(), p_platform, p_wins);
end $$;

revoke all on function public.record_cycle_wins(text, integer) from public;
grant execute on function public.record_cycle_wins(text, integer) to anon, authenticated;

-- ------------------------------------------------------------ avatars --
-- A private bucket of JPEG photos at most 5 MiB, one folder per account.

insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values ('avatars', 'avatars', false, 5242880, array['image/jpeg'])
on conflict (id) do update
  set public = false, file_size_limit = excluded.file_size_limit,
      allowed_mime_types = excluded.allowed_mime_types;

create policy "avatars: upload into own folder" on storage.objects
  for insert to authenticated
  with check (
    bucket_id = 'avatars'
    and private.folder_owner(name) = auth.uid()
    and name ~ '^[0-9a-f-]{36}/[A-Za-z0-9][A-Za-z0-9._-]{0,127}$'
    and strpos(name, '..') = 0
    and lower(name) ~ '\.jpe?g$');

create policy "avatars: seen within the circle" on storage.objects
  for select to authenticated
  using (bucket_id = 'avatars' and private.shares_circle(auth.uid(), private.folder_owner(name)));

create policy "avatars: delete own" on storage.objects
  for delete to authenticated
  using (bucket_id = 'avatars' and private.folder_owner(name) = auth.uid());
-- No update policy: an upload never replaces an object.

-- Functions made after the grant above: triggers only, callable by nobody.
revoke all on function private.on_new_user(), private.on_user_email(),
  private.message_defaults() from public;
